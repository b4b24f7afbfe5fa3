#pragma once
// Listens to the ALSA sequencer's announcements (the system client's
// announce port) on a thread of its own and says when a client or a port
// appeared or went away, so that a device plugged in is looked for at once.
#include "base/WorkerThread.h"

#include <functional>
#include <memory>
#include <string>

namespace tempolor::midi {

class AlsaAnnounce {
public:
    // `changed` runs on the listener's thread. None (and a trace line) when
    // the sequencer refuses the listening client.
    static std::unique_ptr<AlsaAnnounce> start(const std::string& clientName, std::function<void()> changed);
    // Stops the thread (bounded); `changed` is not called after this.
    ~AlsaAnnounce();
    AlsaAnnounce(const AlsaAnnounce&) = delete;
    AlsaAnnounce& operator=(const AlsaAnnounce&) = delete;

    struct Shared;

private:
    AlsaAnnounce() = default;
    std::shared_ptr<Shared> m_shared;
    base::WorkerThread m_thread;
};

} // namespace tempolor::midi
