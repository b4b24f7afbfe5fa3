#pragma once
// One way to own a thread. A WorkerThread runs its function once; its owner
// stops it with stop(bound): the function is asked to end by the owner (a
// flag, a command, a cancel) before, and stop waits at most `bound` for it.
// A thread still running after the bound (stuck in a kernel call, a device
// that never answers, a network exchange) is adopted: it finishes on its
// own, holding only what its function captured. At process end,
// leaveProcess waits a short while for adopted threads and ends the process
// without running destructors under one that is still running.
//
// The function must own (or share) everything it touches: once adopted, its
// owner is gone.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace base {

// How long the end of the process waits for adopted threads.
inline constexpr std::chrono::milliseconds kAdoptedExitWait{500};

class WorkerThread {
public:
    // `name` appears in traces when the thread is adopted.
    WorkerThread(std::string name, std::function<void()> body);
    WorkerThread() = default;
    WorkerThread(WorkerThread&&) noexcept;
    WorkerThread& operator=(WorkerThread&&) noexcept;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Stops with a bound of zero: a thread still running is adopted at once.
    ~WorkerThread();

    // True when the thread ended (joined) within `bound`; false when it was
    // adopted. Nothing to stop answers true.
    bool stop(std::chrono::milliseconds bound);
    // The function has returned (the thread may still be unwinding).
    bool finished() const;
    bool running() const { return m_state != nullptr; }

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

// Adopted threads still running.
std::size_t adoptedThreadCount();

// Waits up to `bound` for every adopted thread; true when none is left.
bool joinAdoptedThreads(std::chrono::milliseconds bound);

// The end of a program's main: `return base::leaveProcess(code);`. Waits up
// to kAdoptedExitWait for adopted threads; when one is still running the
// process ends here with `code`, output flushed, without running static
// destructors under it. Otherwise answers `code` for main to return.
int leaveProcess(int code);

} // namespace base
