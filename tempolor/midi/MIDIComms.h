#pragma once
// MIDIComms: the one object through which Tempolor reaches MIDI.
// Abstract singleton; LinuxMIDIComms implements it with the device layer
// of the MIDI device layer.
#include "tempolor/common/Singleton.h"
#include "tempolor/midi/MidiDevices.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace tempolor::midi {

// The device's port name, the same for input and output.
inline constexpr const char* kDevicePortName = "VireloscanHD";

// Where received system-exclusive messages go: TransferInManager installs
// its parseMessage here, so the MIDI layer does not link the
// protocol.
using SysExParser = void (*)(const unsigned char* data, unsigned length);
void setSysExParser(SysExParser parser);
SysExParser sysExParser();

class MIDIComms : public tempolor::Singleton<MIDIComms> {
public:
    MIDIComms() = default;
    virtual ~MIDIComms() = default;
    virtual void openInput(int) {}
    virtual void openOutput(int) {}
    virtual void closeInput() {}
    virtual void closeOutput() {}
    virtual void sendSysEx(const char*, int, bool) {}
    virtual bool isInputOpen() { return false; }
    virtual bool isOutputOpen() { return false; }
    virtual void listInputs(QStringList&) {}
    virtual void listOutputs(QStringList&) {}
    virtual void connectByName(QString, QString) {}
    virtual bool isDevicePresent() { return true; }
    virtual bool canPoll() { return true; }
    // `changed` runs on a thread of the MIDI system's whenever a port
    // appears or goes, until this service is deleted or it is replaced;
    // never where the MIDI system cannot say.
    virtual void setPortsChanged(std::function<void()> changed) { (void)changed; }
};

class LinuxMIDIComms : public MIDIComms {
public:
    // Uses the default transport (RtMidi) unless one is given.
    explicit LinuxMIDIComms(std::shared_ptr<midi::MidiTransport> transport = nullptr);
    ~LinuxMIDIComms() override;

    void openInput(int index) override;
    void openOutput(int index) override;
    void closeInput() override;
    void closeOutput() override;
    void sendSysEx(const char* bytes, int count, bool rethrow) override;
    bool isInputOpen() override;
    bool isOutputOpen() override;
    void listInputs(QStringList& list) override;
    void listOutputs(QStringList& list) override;
    void connectByName(QString inputName, QString outputName) override;
    bool isDevicePresent() override;
    bool canPoll() override;
    void setPortsChanged(std::function<void()> changed) override;

    // Receive handling (on the input thread) for each system-exclusive buffer.
    void receive(char* bytes, midi::DWORD count, midi::DWORD timeStamp);
    bool hasTransport() const { return static_cast<bool>(m_transport); }
    std::string apiName() const { return m_transport ? m_transport->apiName() : std::string("none"); }

private:
    class Receiver : public midi::CMIDIReceiver {
    public:
        explicit Receiver(LinuxMIDIComms* owner) : m_owner(owner) {}
        void onSysExData(char* bytes, midi::DWORD recorded, midi::DWORD timeStamp) override;
        void onShortData(midi::DWORD, midi::DWORD) override {}
        void onSysExError(char* bytes, midi::DWORD recorded, midi::DWORD timeStamp) override;
        void onShortError(midi::DWORD, midi::DWORD) override {}

    private:
        LinuxMIDIComms* m_owner;
    };

    std::shared_ptr<midi::MidiTransport> m_transport;
    std::unique_ptr<midi::CMIDIOutDevice> m_out;
    std::unique_ptr<midi::CMIDIInDevice> m_in;
    Receiver m_receiver;
    char m_inputBuffer[256] = {};
    // true where the operating system can report the device's absence
    // (always, on every system this runs on).
    bool m_nameCheck = true;
    int m_portsListener = 0;
};

} // namespace tempolor::midi
