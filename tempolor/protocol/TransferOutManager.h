#pragma once
// TransferOutManager: sends commands and pages, reacts to
// the device's replies, runs the paged transfers on the main thread.
#include "tempolor/common/Singleton.h"
#include "tempolor/common/TransferBuffer.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace tempolor::midi {
class MIDIComms;
}

namespace tempolor::protocol {

class TransferThread;

// The newest firmware that reads only version-1 tempo maps: 1.01.02, as the
// number its version text gives without the dots.
constexpr int kLastFirmwareWithoutVersion2Maps = 10102;
// Whether the firmware with this version text ("1.01.03") reads version-2
// tempo maps (the only version Tempolor writes).
bool firmwareReadsVersion2Maps(const QString& versionText);

class TransferMessages;

class TransferOutManager : public QObject, public tempolor::Singleton<TransferOutManager> {
    Q_OBJECT
public:
    enum Mode { MODE_FIRMWARE = 1, MODE_TEMPO_MAP = 2 };
    // How a transfer ended (sigTransferFinished); the boxes say the same.
    enum Outcome { TransferSucceeded = 0, TransferRejected = 1, TransferTimedOut = 2 };
    static constexpr int kPageTimeoutMs = 2000;
    // How long a tool or a test waits for the transfer thread by default.
    static constexpr int kThreadWaitMs = 2000;
    // How long the window's thread waits for a page being sent to stop when
    // a new transfer starts (a send never blocks: it only queues).
    static constexpr int kStopWaitMs = 5;

    explicit TransferOutManager(QObject* parent = nullptr);
    ~TransferOutManager() override;

    // The handshake: the connection is ended here (sigTPLConnected(false))
    // and the device asked to connect.
    void sendConnect();
    // The same end of the connection, for a handshake the MIDI service's
    // thread has sent itself (ProtocolStack::reconnect with greet).
    void connectSentElsewhere();
    // Sends a command without data through `comms`, from any thread; the
    // one encoding of every plain command sent.
    static void sendCommandVia(midi::MIDIComms& comms, uint8_t id);
    void sendClearTempoMaps();
    bool isConnected() const { return m_connected.load(); }

    void startTransfer(unsigned totalSize, int mode);
    void sendPageHeader(unsigned short page, unsigned short lastPage, unsigned crc);
    void sendPage(const unsigned char* bytes, unsigned short count);
    // Builds the next data packet into out (48 bytes); 0 when the page is done.
    int nextPacket(unsigned char* out);
    void updateProgress();
    // Emits the progress unless a higher value, or the final 100, was shown.
    void showProgress(int value);
    static constexpr unsigned tempoMapCapacity() { return 4096; }

    // The message boxes' way out; none: they are only logged.
    void setMessages(TransferMessages* messages) { m_messages = messages; }
    // 2000 ms in the program; tests shorten it.
    void setPageTimeout(int ms) { m_timer.setInterval(ms); }
    int pageTimeout() const { return m_timer.interval(); }

    int mode() const { return m_mode; }
    uint32_t bytesSent() const { return m_bytesSent.load(); }
    uint32_t totalSize() const { return m_totalSize; }
    bool isWaiting() const { return m_timer.isActive(); }
    // Milliseconds left of the wait for the device's answer to a page.
    int pageTimeRemaining() const { return m_timer.remainingTime(); }
    // Waits, at most ms, until the transfer thread has sent the current
    // page's packets; false (and a trace line) when it is still sending.
    bool waitForPacketsSent(int ms = kThreadWaitMs);
    // Stops the transfer thread after its current packet, drops a page that
    // waits for it, and waits for it as waitForPacketsSent does.
    bool stopSending(int ms = kThreadWaitMs);

    // The MIDI service commands and packets go to: the one given here
    // (none once it expires), or the MIDIComms instance when none was ever
    // given. A send holds it, so a service closed meanwhile lives until the
    // send returns. Any thread.
    void setComms(std::weak_ptr<midi::MIDIComms> comms);
    std::shared_ptr<midi::MIDIComms> sendingComms() const;

public slots:
    void OnSigSysExCommandAck(TransferBuffer* buffer);
    void OnSigSysExCommandNack(TransferBuffer* buffer);
    void OnTimeout();
    // An incoming tempo-map page was refused and not sent again in time.
    void OnIncomingTimeout();

private slots:
    // The transfer thread has ended its run (queued from it).
    void onPacketsSent();

signals:
    // From the transfer thread to this object's own thread (internal).
    void progressComputed(int value);
    void setHardwareVersionStr(QString text);
    void setFirmwareVersionStr(QString text);
    void sigTPLConnected(bool connected);
    void sigTPLBootMode(bool bootMode);
    void setProgressValue(int value);
    void startProgress(QString text);
    void sigFirmwareUpdateComplete(bool hasSource);
    // Added for tools: emitted after each transfer's box (Outcome).
    void sigTransferFinished(int outcome);

private:
    void sendCommand(uint8_t id);
    void sendBytes(const uint8_t* bytes, size_t n);
    void information(const QString& text);
    // Starts the page that waits, once the previous run has ended.
    void startPendingPage();
    static QString versionText(const TransferBuffer& b);

    std::atomic<bool> m_connected{false};
    QTimer m_timer;
    std::unique_ptr<TransferThread> m_thread;
    std::vector<unsigned char> m_pendingPage; // sent as soon as the previous run has ended
    mutable std::mutex m_commsLock;
    bool m_commsGiven = false;
    std::weak_ptr<midi::MIDIComms> m_comms;
    TransferBuffer m_packetBuffer;
    uint8_t m_packetCommand = 0x01;
    uint16_t m_packetIndex = 0;
    const uint8_t m_packetKind = 0x02;
    uint32_t m_totalSize = 0;
    std::atomic<uint32_t> m_bytesSent{0}; // grown by the transfer thread
    std::atomic<int> m_lastProgress{0};   // the highest value computed in this transfer
    int m_shownProgress = 0;              // the highest value shown (this object's thread only)
    int m_mode = MODE_FIRMWARE;
    TransferMessages* m_messages = nullptr;
};

} // namespace tempolor::protocol
