#pragma once
// The objects that talk to the device, built and wired together in one
// place: the MIDI service, the parser of received messages
// (TransferInManager), the sender with its paged transfers
// (TransferOutManager) and the transfer source (FileManager). Replies reach
// the sender through queued connections, so they are handled on the thread
// that owns the stack. The window, tempolor-cli and the tests each hold one.
//
// The MIDI service can be made, connected and closed here and now (a tool
// may wait for the MIDI system) or, for the window, on the stack's service
// thread, with the outcome handed back on the owner's thread.
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

namespace tempolor::protocol {

class ServiceWorker;
class TransferMessages;

// The MIDI service's ports after a step of the service thread.
struct PortsState {
    bool inputOpen = false;
    bool outputOpen = false;
    QStringList inputs;   // listed only when asked for
    QStringList outputs;  // likewise
    bool greeted = false; // the service sent the handshake (reconnect with greet)
    bool bothOpen() const { return inputOpen && outputOpen; }
};

class ProtocolStack {
public:
    using CommsFactory = std::function<std::unique_ptr<midi::MIDIComms>()>;
    using PortsDone = std::function<void(const PortsState&)>;

    // messages: where the transfers' information boxes go (none: only
    // traced). makeComms: the MIDI service (the real one when none); with
    // the service thread it runs there.
    explicit ProtocolStack(TransferMessages* messages = nullptr, CommsFactory makeComms = {});
    // The service is closed first (on the service thread when it runs,
    // waiting a bounded time), then the protocol objects go.
    ~ProtocolStack();
    ProtocolStack(const ProtocolStack&) = delete;
    ProtocolStack& operator=(const ProtocolStack&) = delete;

    // Creates the MIDI service when there is none; returns it.
    midi::MIDIComms& openComms();
    // Deletes the MIDI service (closing its ports) here and now. A page
    // being sent stops after its current packet; a send still under way
    // keeps the service until it returns.
    void closeComms();
    midi::MIDIComms* comms() const { return m_comms.get(); }

    // Opens the ports named like the device unless they are open; true when
    // both are open.
    bool connectByName();
    bool portsOpen() const;

    // On the service thread, in the order asked; `done` runs on this
    // thread. reconnect: closes the service (fresh) or keeps it, makes one
    // when there is none, lists the ports (listPorts) and opens the
    // device's ports by name; the new service is in place when done runs.
    // greet: once both ports are open, the service thread sends the
    // handshake itself, right after handing `done` to this thread, so that
    // its answers are handled after done; done then calls
    // out().connectSentElsewhere() for it.
    void reconnect(bool fresh, bool listPorts, PortsDone done, bool greet = false);
    // Whether the device's port is still listed; false without a service.
    void checkDevicePresent(std::function<void(bool)> done);
    // Opens an input or an output port of the service by its index.
    void openPort(bool input, int index, PortsDone done);
    // Takes the service away now and closes it on the service thread.
    void closeCommsLater();
    // A step of the service thread is under way or its outcome not handed back yet.
    bool busy() const;
    // `changed` runs on this thread whenever the MIDI system says that a
    // port appeared or went away (for services made from now on).
    void setPortsChanged(std::function<void()> changed);

    TransferInManager& in() { return *m_in; }
    TransferOutManager& out() { return *m_out; }
    FileManager& files() { return *m_files; }

private:
    ServiceWorker& worker();
    // Out of the stack and of the sender; the caller decides where it closes.
    std::shared_ptr<midi::MIDIComms> detachComms();
    void install(std::shared_ptr<midi::MIDIComms> comms);

    CommsFactory m_makeComms;
    std::shared_ptr<midi::MIDIComms> m_comms;
    std::unique_ptr<TransferInManager> m_in;
    std::unique_ptr<TransferOutManager> m_out;
    std::unique_ptr<FileManager> m_files;
    std::unique_ptr<ServiceWorker> m_worker; // made at the first step asked of it
    struct PortsNotice;
    std::shared_ptr<PortsNotice> m_portsNotice; // shared with the services' listeners
    std::unique_ptr<QObject> m_noticeTarget;    // on this thread
    // What a service made from now on tells when its ports change.
    std::function<void()> portsListener() const;
};

} // namespace tempolor::protocol
