#pragma once
// A child process started without waiting for it: a window starts the
// updater and keeps serving its own events while it runs.
#include "platform/process/ProcessRunner.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace platform {

class ChildProcess {
public:
    // Called once when the child has ended, on a watcher thread that this
    // object owns. A window hands the outcome over to its own thread.
    using Completion = std::function<void(const ProcessOutcome&)>;

    // Starts `executable` as runProcess does, but returns at once. When the
    // program cannot be started, the result is null and `failure` (if
    // given) says why; the completion is then never called.
    static std::unique_ptr<ChildProcess> start(const std::string& executable, const std::vector<std::string>& arguments,
                                               Completion onExit, ProcessOutcome* failure = nullptr);

    // Stops watching. A child still running is left to finish on its own (a
    // firmware writer must never be killed half-way); its completion is not
    // called any more.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return m_pid; }
    bool finished() const { return m_finished.load(); }

private:
    // What the system needs to wait for the child and to end that wait.
    struct Native;

    ChildProcess(int pid, std::unique_ptr<Native> native, Completion onExit);
    void watch();

    int m_pid;
    Completion m_onExit;
    std::unique_ptr<Native> m_native;
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_stopping{false};
    std::thread m_watcher;
};

} // namespace platform
