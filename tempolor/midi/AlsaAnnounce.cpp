/*
 * Runs an ALSA sequencer client subscribed to the system announce port and calls `changed` on a
 * worker thread whenever clients or ports start, exit or change. start opens the client, port and
 * eventfd, then hands a shared state to the thread. The thread polls the sequencer's descriptors
 * together with the eventfd. The destructor first clears the callback under the lock, then writes
 * the eventfd to end the poll, then stops the thread with a bound. The listener and the thread
 * lambda share ownership of the state, and the last owner closes the sequencer and the eventfd.
 */
#include "tempolor/midi/AlsaAnnounce.h"

#include "base/Trace.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace tempolor::midi {
namespace {
constexpr std::chrono::milliseconds kStopBound{250};
} // namespace

struct AlsaAnnounce::Shared {
    snd_seq_t* seq = nullptr;
    int stopFd = -1;
    std::mutex lock; // held while `changed` runs; cleared on stopping
    std::function<void()> changed;

    ~Shared()
    {
        if (seq)
            snd_seq_close(seq);
        if (stopFd >= 0)
            close(stopFd);
    }

    // Every pending event is drained before reacting, so a burst of announcements gives one
    // `changed` call.
    void run()
    {
        const int count = snd_seq_poll_descriptors_count(seq, POLLIN);
        std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
        snd_seq_poll_descriptors(seq, fds.data(), static_cast<unsigned>(count), POLLIN);
        // The eventfd takes the extra last slot, which is why fds.back() is the stop signal.
        fds[static_cast<size_t>(count)] = pollfd{stopFd, POLLIN, 0};
        for (;;) {
            // A poll error other than EINTR ends the thread; EINTR just polls again.
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds.back().revents & POLLIN)
                return;
            bool news = false;
            snd_seq_event_t* event = nullptr;
            // The client is nonblocking, so input returns a negative code once the queue is empty,
            // ending the drain.
            while (snd_seq_event_input(seq, &event) >= 0 && event) {
                switch (event->type) {
                case SND_SEQ_EVENT_CLIENT_START:
                case SND_SEQ_EVENT_CLIENT_EXIT:
                case SND_SEQ_EVENT_PORT_START:
                case SND_SEQ_EVENT_PORT_EXIT:
                case SND_SEQ_EVENT_PORT_CHANGE:
                    news = true;
                    break;
                default:
                    break;
                }
                event = nullptr;
            }
            if (news) {
                // Taking the lock lets the destructor's clearing wait for a running call.
                std::lock_guard<std::mutex> guard(lock);
                if (changed)
                    changed();
            }
        }
    }
};

std::unique_ptr<AlsaAnnounce> AlsaAnnounce::start(const std::string& clientName, std::function<void()> changed)
{
    auto shared = std::make_shared<Shared>();
    shared->changed = std::move(changed);
    int rc = snd_seq_open(&shared->seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (rc < 0) {
        shared->seq = nullptr;
        base::trace("ALSA announcements not heard: %s\n", snd_strerror(rc));
        return nullptr;
    }
    snd_seq_set_client_name(shared->seq, clientName.c_str());
    const int port =
        snd_seq_create_simple_port(shared->seq, "announcements", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_NO_EXPORT,
                                   SND_SEQ_PORT_TYPE_APPLICATION);
    // When the port failed, rc keeps the port's error, so one check covers both steps.
    rc = port < 0 ? port : snd_seq_connect_from(shared->seq, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE);
    shared->stopFd = eventfd(0, EFD_CLOEXEC);
    // Returning here drops the only owner, and Shared's destructor closes whatever was opened.
    if (rc < 0 || shared->stopFd < 0) {
        base::trace("ALSA announcements not heard: %s\n", rc < 0 ? snd_strerror(rc) : "no eventfd");
        return nullptr;
    }
    std::unique_ptr<AlsaAnnounce> listener(new AlsaAnnounce);
    listener->m_shared = shared;
    // The lambda holds its own shared_ptr, so the state outlives the listener until the thread
    // ends.
    listener->m_thread = base::WorkerThread("ALSA announcements", [shared] { shared->run(); });
    return listener;
}

AlsaAnnounce::~AlsaAnnounce()
{
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->changed = nullptr;
    }
    const uint64_t one = 1;
    // An eventfd takes an 8-byte counter; anything shorter fails to wake the poll.
    if (write(m_shared->stopFd, &one, sizeof one) != sizeof one)
        base::trace("ALSA announcements: the listener could not be told to stop\n");
    m_thread.stop(kStopBound);
}

} // namespace tempolor::midi
