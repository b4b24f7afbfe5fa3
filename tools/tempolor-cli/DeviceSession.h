#pragma once
// The window's protocol objects (one ProtocolStack), for one command of
// tempolor-cli: the handshake, waits on the device's answers, and what
// went out, counted.
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/ProtocolStack.h"
#include "tempolor/protocol/TransferMessages.h"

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
    // Asks for the firmware version and waits for the answer: the device
    // answers in order, so everything sent before has reached it. Commands
    // without an answer of their own (clearing the tempo maps) are
    // confirmed this way before the program closes its ports, which would
    // drop what the MIDI system has not delivered yet.
    bool roundTrip(int timeoutMs = 2000);
    // Median time of n version requests answered (one command round trip), ms.
    double commandRoundTripMs(int n);
    // Runs the event loop until done() or the time is up.
    bool runUntil(const std::function<bool()>& done, int timeoutMs);

    void information(const QString& title, const QString& text) override;

    CountingMIDIComms* comms() { return m_comms; }
    TransferOutManager* out() { return &m_stack.out(); }
    FileManager* files() { return &m_stack.files(); }
    TransferInManager* in() { return &m_stack.in(); }

    QString hardware, firmware;
    int bootMode = -1;
    bool connected = false;
    bool tempoMapsReceived = false;
    std::vector<uint8_t> tempoMaps;
    int outcome = -1;
    QStringList boxes;

private:
    ProtocolStack m_stack;
    CountingMIDIComms* m_comms = nullptr; // owned by the stack
};
