#pragma once
// An event that wakes one wait and then resets itself: a signal that arrives
// while nobody waits is kept for the next wait.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace base {

class AutoResetEvent {
public:
    void signal()
    {
        {
            std::lock_guard lock(m_mutex);
            m_set = true;
        }
        m_cv.notify_one();
    }

    // True when the event was (or became) signalled within `ms`; it is then
    // reset. A wait of 0 only looks.
    bool waitFor(int ms)
    {
        std::unique_lock lock(m_mutex);
        const bool set = m_cv.wait_for(lock, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return m_set; });
        m_set = false;
        return set;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_set = false;
};

} // namespace base
