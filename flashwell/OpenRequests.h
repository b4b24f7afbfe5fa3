#pragma once
// Files to open that arrive from outside the window thread: the file of a
// start from the desktop, and files later starts hand over through the
// single-instance socket. Posted from any thread, taken on the window thread.
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace flashwell {

class OpenRequests {
public:
    void post(std::string path)
    {
        std::lock_guard lock(m_lock);
        m_paths.push_back(std::move(path));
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

private:
    std::mutex m_lock;
    std::deque<std::string> m_paths;
};

} // namespace flashwell
