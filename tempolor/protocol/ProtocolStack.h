#pragma once
// The objects that talk to the device, built and wired together in one
// place: the MIDI service, the parser of received messages
// (TransferInManager), the sender with its paged transfers
// (TransferOutManager) and the transfer source (FileManager). Replies reach
// the sender through queued connections, so they are handled on the thread
// that owns the stack. The window, tempolor-cli and the tests each hold one.
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <functional>
#include <memory>
#include <vector>

namespace tempolor::protocol {

class TransferMessages;

class ProtocolStack {
public:
    using CommsFactory = std::function<std::unique_ptr<midi::MIDIComms>()>;

    // messages: where the transfers' information boxes go (none: only
    // traced). makeComms: the MIDI service (the real one when none).
    explicit ProtocolStack(TransferMessages* messages = nullptr, CommsFactory makeComms = {});
    ~ProtocolStack();
    ProtocolStack(const ProtocolStack&) = delete;
    ProtocolStack& operator=(const ProtocolStack&) = delete;

    // Creates the MIDI service when there is none; returns it.
    midi::MIDIComms& openComms();
    // Deletes the MIDI service (closing its ports). A page being sent stops
    // after its current packet; a transfer thread stuck in a send keeps the
    // service alive (its input closed, out of this stack) until the send
    // returns, instead of blocking the caller. Destruction, too, waits for
    // such a send only a bounded time and then leaves it to end on its own.
    void closeComms();
    midi::MIDIComms* comms() const { return m_comms.get(); }

    // Opens the ports named like the device unless they are open; true when
    // both are open.
    bool connectByName();
    bool portsOpen() const;

    TransferInManager& in() { return *m_in; }
    TransferOutManager& out() { return *m_out; }
    FileManager& files() { return *m_files; }

private:
    CommsFactory m_makeComms;
    std::unique_ptr<midi::MIDIComms> m_comms;
    std::vector<std::unique_ptr<midi::MIDIComms>> m_retired; // still used by a stuck send
    std::unique_ptr<TransferInManager> m_in;
    std::unique_ptr<TransferOutManager> m_out;
    std::unique_ptr<FileManager> m_files;
};

} // namespace tempolor::protocol
