#pragma once
// What later starts ask of this one, from outside the window thread: to
// come to the front, and files to open (the file of a start from the
// desktop, and files later starts hand over through the single-instance
// socket). Posted from any thread, taken on the window thread, whose poll
// the waker wakes for them.
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace flashwell {

class OpenRequests {
public:
    void post(std::string path)
    {
        std::lock_guard lock(m_lock);
        m_paths.push_back(std::move(path));
        wake();
    }
    void raise()
    {
        std::lock_guard lock(m_lock);
        m_raise = true;
        wake();
    }
    // The oldest file not taken yet.
    std::optional<std::string> take()
    {
        std::lock_guard lock(m_lock);
        if (m_paths.empty())
            return std::nullopt;
        std::string path = std::move(m_paths.front());
        m_paths.pop_front();
        return path;
    }
    // Whether a raise was asked for since the last take.
    bool takeRaise()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_raise, false);
    }
    bool waiting()
    {
        std::lock_guard lock(m_lock);
        return m_raise || !m_paths.empty();
    }
    // Called with each request from now on, and at once when some wait.
    void setWaker(std::function<void()> waker)
    {
        std::lock_guard lock(m_lock);
        m_waker = std::move(waker);
        if (m_raise || !m_paths.empty())
            wake();
    }

private:
    void wake()
    {
        if (m_waker)
            m_waker();
    }

    std::mutex m_lock;
    std::deque<std::string> m_paths;
    bool m_raise = false;
    std::function<void()> m_waker;
};

} // namespace flashwell
