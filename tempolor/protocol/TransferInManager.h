#pragma once
// TransferInManager: parses every received system-exclusive
// message, on the MIDI input thread.
#include "tempolor/common/Singleton.h"
#include "tempolor/common/TransferBuffer.h"

#include <QByteArray>
#include <QObject>
#include <cstdint>

namespace tempolor::protocol {

class TransferInManager : public QObject, public tempolor::Singleton<TransferInManager> {
    Q_OBJECT
public:
    explicit TransferInManager(QObject* parent = nullptr);
    ~TransferInManager() override;

    void parseMessage(const unsigned char* data, unsigned length);

    // What has been received of the current incoming transfer. Written on
    // the MIDI input thread: read it there, or once the device is quiet.
    const TransferBuffer& receiveBuffer() const { return m_receive; }
    uint16_t pageIndex() const { return m_pageIndex; }
    uint16_t lastPageIndex() const { return m_lastPageIndex; }

signals:
    void sigOnSysExCommandAck(TransferBuffer* buffer);
    void sigOnSysExCommandNack(TransferBuffer* buffer);
    // A copy of the received image: the receive buffer itself goes on
    // being written on the MIDI input thread when the device sends again.
    void sigTempoMapReceived(QByteArray image);

private:
    void parseDataPacket(const unsigned char* data, unsigned length);
    void sendReply(uint8_t kind, uint8_t id, const unsigned char* b8to11);

    TransferBuffer m_receive;
    uint16_t m_pageIndex = 0;
    uint16_t m_lastPageIndex = 0;
};

} // namespace tempolor::protocol
