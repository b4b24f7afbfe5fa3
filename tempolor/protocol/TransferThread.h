#pragma once
// TransferThread: sends the data packets of one page.
#include <QThread>

namespace tempolor::protocol {

class TransferOutManager;

class TransferThread : public QThread {
    Q_OBJECT
public:
    explicit TransferThread(TransferOutManager* manager, QObject* parent = nullptr);

protected:
    void run() override;

private:
    TransferOutManager* m_manager;
    unsigned char m_packet[48] = {};
};

} // namespace tempolor::protocol
