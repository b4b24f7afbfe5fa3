#pragma once
// The protocol objects of the window (Parts 7.2, 8.1-8.3), set up as the
// main window sets them up, for one command of tempolor-cli.
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferMessages.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;

// Counts what goes out, for the figures the tool prints.
class CountingMIDIComms : public LinuxMIDIComms {
public:
    using LinuxMIDIComms::LinuxMIDIComms;
    void sendSysEx(const char* bytes, int count, bool rethrow) override;
    int pageHeaders = 0;
    int packets = 0;
};

class DeviceSession : public QObject, public TransferMessages {
    Q_OBJECT
public:
    DeviceSession();
    ~DeviceSession() override;

    // Opens the ports named VireloscanHD; false: no device.
    bool open();
    // The handshake up to versions and boot mode; false: no answer.
    bool handshake(int timeoutMs = 3000);
    // In normal mode: waits for the device's tempo maps.
    bool waitForTempoMaps(int timeoutMs);
    // Median time of n version requests answered (one command round trip), ms.
    double commandRoundTripMs(int n);
    // Runs the event loop until done() or the time is up.
    bool runUntil(const std::function<bool()>& done, int timeoutMs);

    void information(const QString& title, const QString& text) override;

    CountingMIDIComms* comms() { return m_comms.get(); }
    TransferOutManager* out() { return m_out.get(); }
    FileManager* files() { return m_files.get(); }
    TransferInManager* in() { return m_in.get(); }

    QString hardware, firmware;
    int bootMode = -1;
    bool connected = false;
    bool tempoMapsReceived = false;
    std::vector<uint8_t> tempoMaps;
    int outcome = -1;
    QStringList boxes;

private:
    std::unique_ptr<CountingMIDIComms> m_comms;
    std::unique_ptr<TransferInManager> m_in;
    std::unique_ptr<TransferOutManager> m_out;
    std::unique_ptr<FileManager> m_files;
};
