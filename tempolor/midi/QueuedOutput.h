#pragma once
// An output connection whose send only queues: the messages go to the
// connection under it, in order, on a thread of its own. A MIDI system that
// stops taking messages (its queue towards a device that no longer reads is
// full) then holds that thread, never the caller: the window's thread, the
// transfer thread and the input callback all send through here.
//
// Closing (destruction) sends what is queued, waiting at most kCloseBound;
// a send still stuck after that is left to return on its own thread, which
// keeps the connection under it (its ports) until then and drops whatever
// was queued behind it.
#include "tempolor/midi/MidiTransport.h"

#include "base/WorkerThread.h"

#include <chrono>
#include <memory>

namespace tempolor::midi {

class QueuedOutput : public OutputConnection {
public:
    static constexpr std::chrono::milliseconds kCloseBound{250};

    explicit QueuedOutput(std::unique_ptr<OutputConnection> connection);
    ~QueuedOutput() override;

    // Copies the bytes and returns; a failed delivery is traced.
    void send(const unsigned char* data, size_t size) override;

    // Connections closed while a send was stuck whose send has not returned yet.
    static int stuckCount();

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    base::WorkerThread m_thread;
};

} // namespace tempolor::midi
