#pragma once
// MidiTransport over JACK with one client of its own: one input port and
// one output port ("in" and "out"), registered once, connected to the
// chosen ports by name. JACK's process thread only moves bytes between its
// port buffers and lock-free ring buffers; received messages are handed to
// the input callback, and the port listeners are told about ports that
// appear or go, on the transport's event thread.
//
// A message sent while the output port has no connection in the running
// graph waits in the ring buffer until it has one: JACK makes a new
// connection effective some process cycles after jack_connect returns, and
// a message written before then would reach nobody.
#include "tempolor/midi/MidiTransport.h"

#include "base/WorkerThread.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tempolor::midi {

class JackTransport : public MidiTransport {
public:
    // Opens and activates the client; throws TransportError (with JACK's
    // reason) when no JACK server takes it.
    explicit JackTransport(std::string clientName = "Tempolor");
    ~JackTransport() override;
    JackTransport(const JackTransport&) = delete;
    JackTransport& operator=(const JackTransport&) = delete;

    std::string apiName() const override { return "jack"; }
    unsigned inputCount() override;
    bool inputName(unsigned index, std::string& name) override;
    unsigned outputCount() override;
    bool outputName(unsigned index, std::string& name) override;
    // Connect the transport's own port to the port listed at `index` (as
    // last listed); TransportError when JACK refuses the connection (a port
    // of a client that is not active yet, a port gone meanwhile).
    std::unique_ptr<InputConnection> openInput(unsigned index, InputCallback callback) override;
    std::unique_ptr<OutputConnection> openOutput(unsigned index) override;
    int addPortsListener(PortsChanged changed) override;
    void removePortsListener(int id) override;
    bool usable() const override;

    struct Shared;

private:
    std::vector<std::string> listPorts(bool sources);
    std::string chosenPort(bool sources, unsigned index);

    std::shared_ptr<Shared> m_shared;
    base::WorkerThread m_events; // hands messages and port changes on
    std::mutex m_listLock;
    std::vector<std::string> m_lastSources; // as last listed (inputs)
    std::vector<std::string> m_lastSinks;   // as last listed (outputs)
};

} // namespace tempolor::midi
