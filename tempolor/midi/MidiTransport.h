#pragma once
// The transport under the MIDI device layer: port listing,
// opening, receiving and sending. RtMidi (ALSA sequencer or JACK) is the
// real one; LoopbackTransport lets an in-process device stand in for the
// ports in tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tempolor::midi {

// A transport failure, carrying the driver's own text.
class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Called on the transport's input thread with one complete message (a
// system-exclusive message from F0 to F7, or a short message), in order.
using InputCallback = std::function<void(const unsigned char* data, size_t size, uint32_t timeStamp)>;

class InputConnection {
public:
    virtual ~InputConnection() = default; // closing: no callback runs after this returns
};

class OutputConnection {
public:
    virtual ~OutputConnection() = default;
    // Copies the bytes; throws TransportError.
    virtual void send(const unsigned char* data, size_t size) = 0;
};

// Called on a thread of the transport's own, never under a lock of the
// caller's, when a port appeared or went away.
using PortsChanged = std::function<void()>;

class MidiTransport {
public:
    virtual ~MidiTransport() = default;
    virtual std::string apiName() const = 0;
    virtual unsigned inputCount() = 0;
    // false when the port's name ("capabilities") cannot be read.
    virtual bool inputName(unsigned index, std::string& name) = 0;
    virtual unsigned outputCount() = 0;
    virtual bool outputName(unsigned index, std::string& name) = 0;
    // Both throw TransportError when the port cannot be opened.
    virtual std::unique_ptr<InputConnection> openInput(unsigned index, InputCallback callback) = 0;
    virtual std::unique_ptr<OutputConnection> openOutput(unsigned index) = 0;

    // Tells `changed` whenever a port appears or goes away, until
    // removePortsListener(id) returns (after which it is never called).
    // Answers 0 and never calls it where the MIDI system does not say.
    virtual int addPortsListener(PortsChanged changed)
    {
        (void)changed;
        return 0;
    }
    virtual void removePortsListener(int id) { (void)id; }
    // False once the MIDI system went away under it (the JACK server
    // stopped): the default transport is then looked for afresh.
    virtual bool usable() const { return true; }
};

// The listeners of a transport that reports its ports' changes.
class PortsListeners {
public:
    int add(PortsChanged changed);
    // Waits for a call of this listener still running on another thread.
    void remove(int id);
    void notifyAll();

private:
    std::mutex m_lock; // held while the listeners are called
    std::vector<std::pair<int, PortsChanged>> m_listeners;
    int m_next = 1;
};

// The transport devices use when none is given: RtMidi with the ALSA
// sequencer, or JACK when ALSA is not there or TEMPOLOR_MIDI_API=jack;
// or the one installed with setDefaultTransport.
// A missing MIDI system is looked for again at every call.
std::shared_ptr<MidiTransport> defaultTransport();
void setDefaultTransport(std::shared_ptr<MidiTransport> transport);
// Empty while a MIDI system is there; otherwise which systems were tried
// and why none is available ("no MIDI system is available: ...").
std::string unavailableReason();

} // namespace tempolor::midi
