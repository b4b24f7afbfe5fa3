#pragma once
// TransferInManager: parses every received system-exclusive
// message, on the MIDI input thread.
#include "tempolor/common/Singleton.h"
#include "tempolor/common/TransferBuffer.h"

#include <QObject>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <vector>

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
    // How long a refused page may take to come again (2000 ms; tests shorten it).
    void setResendTimeout(int ms) { m_resendTimer.setInterval(ms); }

signals:
    void sigOnSysExCommandAck(TransferBuffer* buffer);
    void sigOnSysExCommandNack(TransferBuffer* buffer);
    // A copy of the received image: the receive buffer itself goes on
    // being written on the MIDI input thread when the device sends again.
    // (A plain vector, not a shared QByteArray: its copy is made before the
    // hand-over and released after it, which ThreadSanitizer can follow.)
    void sigTempoMapReceived(std::vector<uint8_t> image);
    // A refused page was not sent again within the resend time-out; the
    // incoming transfer is over and nothing of it was applied.
    void sigIncomingTimedOut();

private:
    void parseDataPacket(const unsigned char* data, unsigned length);
    void sendReply(uint8_t kind, uint8_t id, const unsigned char* b8to11);
    // Main thread: starts the resend time-out unless a page came since.
    void armResendTimeout(unsigned pagesSeen);
    void onResendTimeout();

    // Written on the MIDI input thread only.
    TransferBuffer m_receive;
    uint16_t m_pageIndex = 0;
    uint16_t m_lastPageIndex = 0;
    uint32_t m_pageCrc = 0;
    size_t m_pageStart = 0;    // buffer size when the current page began
    size_t m_acceptedSize = 0; // buffer size after the last page answered as good
    bool m_pageDamaged = false;
    std::atomic<unsigned> m_pagesSeen{0}; // page headers received
    // Main thread only.
    QTimer m_resendTimer;
    unsigned m_armedAt = 0;
};

} // namespace tempolor::protocol
