/*
 * Runs a worker thread that drains a queue of copied messages into the wrapped connection, one at
 * a time, outside the lock. The connection, queue and flags live in a Shared block held by both
 * the owner and the thread. That lets the destructor leave a stuck send behind without freeing
 * what the send still uses. g_stuck counts owners that gave up while their thread was still
 * sending.
 */
#include "tempolor/midi/QueuedOutput.h"

#include "tempolor/common/Log.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

namespace tempolor::midi {

namespace {
std::atomic<int> g_stuck{0};
} // namespace

// What the sending thread owns with its owner; all of it outlives an owner
// that gave up on a stuck send.
struct QueuedOutput::Shared {
    std::unique_ptr<OutputConnection> connection;
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::vector<unsigned char>> queue;
    bool closing = false;
    bool givenUp = false; // the owner stopped waiting: drop the rest
    bool ended = false;

    void run()
    {
        for (;;) {
            std::vector<unsigned char> message;
            {
                std::unique_lock<std::mutex> l(lock);
                wake.wait(l, [this] { return !queue.empty() || closing; });
                // Closing with an empty queue ends the loop, so everything queued before closing
                // is sent first; once givenUp is set, the rest of the queue is dropped.
                if (queue.empty() || givenUp)
                    break;
                message = std::move(queue.front());
                queue.pop_front();
            }
            try {
                connection->send(message.data(), message.size());
            } catch (const std::exception& e) {
                TLOG << " >> sending SYSEX Msg FAILED! " << e.what();
            }
        }
        std::lock_guard<std::mutex> l(lock);
        ended = true;
        if (givenUp) {
            TLOG << "a stuck MIDI send has returned; its port is closed now";
            --g_stuck;
        }
    }
};

QueuedOutput::QueuedOutput(std::unique_ptr<OutputConnection> connection) : m_shared(std::make_shared<Shared>())
{
    m_shared->connection = std::move(connection);
    m_thread = base::WorkerThread("MIDI output", [shared = m_shared] { shared->run(); });
}

QueuedOutput::~QueuedOutput()
{
    {
        std::lock_guard<std::mutex> l(m_shared->lock);
        m_shared->closing = true;
    }
    m_shared->wake.notify_all();
    if (m_thread.stop(kCloseBound))
        return; // the connection closes with m_shared, here
    std::lock_guard<std::mutex> l(m_shared->lock);
    // The thread may have ended between the bounded wait and taking this lock; only a thread still
    // sending is marked given up and counted.
    if (!m_shared->ended) {
        m_shared->givenUp = true;
        ++g_stuck;
        TLOG << "a MIDI send is stuck; its port stays open until the send returns";
    }
}

void QueuedOutput::send(const unsigned char* data, size_t size)
{
    std::vector<unsigned char> message(data, data + size);
    {
        std::lock_guard<std::mutex> l(m_shared->lock);
        m_shared->queue.push_back(std::move(message));
    }
    m_shared->wake.notify_one();
}

int QueuedOutput::stuckCount()
{
    return g_stuck.load();
}

} // namespace tempolor::midi
