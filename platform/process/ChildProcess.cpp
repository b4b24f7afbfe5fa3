/*
 * Starts a child with spawnProcess and watches for its end on a thread the object owns. The
 * watcher waits on a process file descriptor when the kernel gives one, and otherwise checks
 * waitpid every few milliseconds. An eventfd kept in Native lets the destructor wake the watcher.
 * The destructor sets m_stopping before the wake, so a woken watcher leaves without reaping or
 * calling the completion, then joins the thread before closing the eventfd. The watcher reaps the
 * child, sets m_finished and calls the completion once before it ends.
 */
#include "platform/process/ChildProcess.h"

#include "platform/process/SpawnProcess.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

struct ChildProcess::Native {
    int stopFd = -1; // an eventfd that ends the watcher's wait
};

namespace {

// How often the watcher looks again when the kernel offers no process file
// descriptor to wait on (kernels before 5.3).
constexpr int kFallbackPollMs = 20;

int openPidFd(int pid)
{
#ifdef SYS_pidfd_open
    // Failure gives -1 with errno set, for instance on kernels without the call; the watcher then
    // polls on a timer instead.
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

} // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& executable,
                                                  const std::vector<std::string>& arguments, Completion onExit,
                                                  ProcessOutcome* failure)
{
    int errorCode = 0;
    const int pid = spawnProcess(executable, arguments, errorCode);
    if (pid <= 0) {
        if (failure) {
            *failure = ProcessOutcome{};
            failure->errorCode = errorCode;
        }
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    // If eventfd fails, stopFd stays -1; poll ignores a negative descriptor, and the timed polling
    // still notices m_stopping.
    native->stopFd = ::eventfd(0, EFD_CLOEXEC);
    std::unique_ptr<ChildProcess> child(new ChildProcess(pid, std::move(native), std::move(onExit)));
    // The thread gets a raw pointer; it stays valid because the destructor joins the thread before
    // the object goes away.
    child->m_watcher = std::thread(&ChildProcess::watch, child.get());
    return child;
}

ChildProcess::ChildProcess(int pid, std::unique_ptr<Native> native, Completion onExit)
    : m_pid(pid), m_onExit(std::move(onExit)), m_native(std::move(native))
{}

ChildProcess::~ChildProcess()
{
    // Set before the wake so the watcher, seeing it, breaks at once instead of reaping the child
    // or calling the completion.
    m_stopping = true;
    const int stopFd = m_native->stopFd;
    if (stopFd >= 0) {
        const std::uint64_t one = 1;
        ssize_t ignored = ::write(stopFd, &one, sizeof one);
        (void)ignored;
    }
    if (m_watcher.joinable())
        m_watcher.join();
    if (stopFd >= 0)
        ::close(stopFd);
}

void ChildProcess::watch()
{
    const int pidFd = openPidFd(m_pid);
    const int stopFd = m_native->stopFd;
    for (;;) {
        // Wait for the child to end or for the owner to stop watching.
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {pidFd, POLLIN, 0}};
        // Only with both descriptors can poll block until something happens; otherwise the 20 ms
        // timeout bounds how late an exit or a stop is seen. Without a pidFd only stopFd is
        // polled, a count of 1.
        const bool eventDriven = pidFd >= 0 && stopFd >= 0;
        const int n = ::poll(fds, pidFd >= 0 ? 2 : 1, eventDriven ? -1 : kFallbackPollMs);
        if (m_stopping || (n < 0 && errno != EINTR))
            break;
        int status = 0;
        // WNOHANG because poll may have returned on a timeout or EINTR; 0 means the child still
        // runs.
        const pid_t waited = ::waitpid(m_pid, &status, WNOHANG);
        if (waited == 0 || (waited < 0 && errno == EINTR))
            continue;
        m_finished = true;
        if (m_onExit)
            m_onExit(outcomeOfStatus(waited < 0 ? -1 : status, waited < 0 ? errno : 0));
        break;
    }
    if (pidFd >= 0)
        ::close(pidFd);
}

} // namespace platform
