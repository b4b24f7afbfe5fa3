/*
 * Runs a body on its own thread, which shares a State with the WorkerThread and marks it done when
 * the body returns. stop waits up to a bound and joins a finished thread, while a thread still
 * running is adopted into a never-destroyed registry so its owner can go on. joinAdoptedThreads
 * later joins those that have ended, and leaveProcess or the exit handler ends the process with
 * _Exit while any still run, so no destructor runs beneath them.
 */
#include "base/WorkerThread.h"

#include "base/Trace.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace base {

struct WorkerThread::State {
    std::string name;
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;

    void markDone()
    {
        std::lock_guard lock(mutex);
        done = true;
        ended.notify_all();
    }
    bool waitDone(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return ended.wait_until(lock, deadline, [this] { return done; });
    }
};

namespace {

struct Adopted {
    std::shared_ptr<WorkerThread::State> state;
    std::thread thread;
};

struct Registry {
    std::mutex mutex;
    std::vector<Adopted> threads;
    bool exitHandlerInstalled = false;
};

// Never destroyed: the exit handler uses it while static objects go away.
Registry& registry()
{
    static Registry* instance = new Registry;
    return *instance;
}

// A program that leaves through exit() without leaveProcess still never runs
// destructors under an adopted thread.
void waitAtExit()
{
    if (!joinAdoptedThreads(kAdoptedExitWait)) {
        std::fflush(nullptr);
        std::_Exit(EXIT_SUCCESS);
    }
}

void adopt(std::shared_ptr<WorkerThread::State> state, std::thread thread)
{
    trace("Thread '%s' did not stop in time; leaving it to end on its own\n", state->name.c_str());
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.threads.push_back({std::move(state), std::move(thread)});
    if (!r.exitHandlerInstalled) {
        r.exitHandlerInstalled = true;
        std::atexit(waitAtExit);
    }
}

} // namespace

WorkerThread::WorkerThread(std::string name, std::function<void()> body) : m_state(std::make_shared<State>())
{
    m_state->name = std::move(name);
    // The thread holds its own copy of the shared State, so markDone stays valid after the
    // WorkerThread gives it up.
    m_thread = std::thread([state = m_state, body = std::move(body)] {
        body();
        state->markDone();
    });
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept = default;

WorkerThread& WorkerThread::operator=(WorkerThread&& other) noexcept
{
    if (this != &other) {
        // The current thread gets no wait: if it is still running, it is adopted before the
        // other's thread takes its place.
        stop(std::chrono::milliseconds(0));
        m_state = std::move(other.m_state);
        m_thread = std::move(other.m_thread);
    }
    return *this;
}

WorkerThread::~WorkerThread()
{
    stop(std::chrono::milliseconds(0));
}

bool WorkerThread::finished() const
{
    if (!m_state)
        return true;
    std::lock_guard lock(m_state->mutex);
    return m_state->done;
}

bool WorkerThread::stop(std::chrono::milliseconds bound)
{
    if (!m_state)
        return true;
    const bool ended = m_state->waitDone(std::chrono::steady_clock::now() + bound);
    if (ended)
        m_thread.join();
    else
        adopt(std::move(m_state), std::move(m_thread));
    // A null state marks a stopped worker: finished then reports true, and another stop, the
    // destructor's included, does nothing.
    m_state.reset();
    return ended;
}

std::size_t adoptedThreadCount()
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.threads.size();
}

bool joinAdoptedThreads(std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    Registry& r = registry();
    std::vector<Adopted> threads;
    {
        std::lock_guard lock(r.mutex);
        // Swapping the list out lets the waits below run without the lock, so adopt can go on
        // meanwhile.
        threads.swap(r.threads);
    }
    std::vector<Adopted> running;
    for (Adopted& a : threads) {
        // All threads share one deadline, so the whole call waits about `bound` at most, not
        // `bound` per thread.
        if (a.state->waitDone(deadline))
            a.thread.join();
        else
            running.push_back(std::move(a));
    }
    std::lock_guard lock(r.mutex);
    const bool none = running.empty();
    for (Adopted& a : running)
        r.threads.push_back(std::move(a));
    return none;
}

int leaveProcess(int code)
{
    if (!joinAdoptedThreads(kAdoptedExitWait)) {
        trace("A thread is still running at exit; leaving without running destructors\n");
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}

} // namespace base
