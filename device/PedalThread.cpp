/*
 * Runs submitted device exchanges one at a time on a worker thread and hands their completions
 * back to the owner's thread. submit queues jobs under one mutex, and run pops each job and
 * executes it with that mutex released. run then appends the job's completion to `finished` and
 * calls the owner's wake, and deliverFinished drains `finished` on the owner's thread. All state
 * sits in a shared block that the worker lambda also holds, so it stays alive while run is still
 * inside an exchange. The destructor sets `stopping`, clears both queues, waits out any wake in
 * progress, cancels the link, then stops the thread.
 */
#include "device/PedalThread.h"

#include <utility>

namespace device {

// Everything here except `link` and `wake` is read and written only under `mutex`. The worker uses
// `link` unlocked while an exchange runs.
struct PedalThread::Shared {
    explicit Shared(std::shared_ptr<platform::HidBus> bus, std::function<void()> wakeOwner)
        : link(std::move(bus)), wake(std::move(wakeOwner))
    {}

    struct Job {
        Exchange exchange;
        Completion completion;
        Cut cut = Cut::Allowed;
    };

    HidDeviceLink link;
    std::function<void()> wake;
    // Held while `wake` runs; the owner takes it once when it goes, so that
    // no wake reaches it afterwards.
    std::mutex wakeMutex;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queued;
    std::deque<Completion> finished;
    // True only between popping a job and relocking after its exchange. busy and finishAll rely on
    // it to count the job that has left `queued`.
    bool running = false;
    bool runningMayBeCut = false;
    // Set once, by the destructor. After it is set, run returns at its next check and no wake or
    // completion is delivered.
    bool stopping = false;

    // The destructor sets `stopping` before it takes wakeMutex. A wake that has already passed the
    // check therefore finishes before the destructor goes on, and any later wake returns here. The
    // lock order is always wakeMutex, then mutex.
    void wakeOwner()
    {
        std::lock_guard wakeLock(wakeMutex);
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
        }
        // The callback runs without `mutex` held, so it may call submit or busy without
        // deadlocking.
        wake();
    }

    void run()
    {
        std::unique_lock lock(mutex);
        for (;;) {
            changed.wait(lock, [this] { return stopping || !queued.empty(); });
            if (stopping)
                return;
            Job job = std::move(queued.front());
            queued.pop_front();
            running = true;
            runningMayBeCut = job.cut == Cut::Allowed;
            // Under the lock: a cancel for this exchange can only come after.
            link.resumeAfterCancel();
            // Releasing the lock keeps submit, cancelRunning and busy from waiting on a slow
            // device.
            lock.unlock();
            job.exchange(link);
            lock.lock();
            running = false;
            // The destructor ran during the exchange, so its completion is dropped unrun.
            if (stopping)
                return;
            finished.push_back(std::move(job.completion));
            // Wakes finishAll, which waits on `changed` for `running` to clear.
            changed.notify_all();
            if (wake) {
                // wakeOwner locks `mutex` itself, and std::mutex is not recursive.
                lock.unlock();
                wakeOwner();
                lock.lock();
            }
        }
    }
};

PedalThread::PedalThread(std::shared_ptr<platform::HidBus> bus, std::function<void()> wake)
    : m_shared(std::make_shared<Shared>(std::move(bus), std::move(wake)))
{
    m_thread = base::WorkerThread("pedal", [shared = m_shared] { shared->run(); });
}

PedalThread::~PedalThread()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->queued.clear();
        m_shared->finished.clear();
        m_shared->changed.notify_all();
    }
    {
        // This empty scope blocks until an in-flight wake has returned.
        std::lock_guard wakeLock(m_shared->wakeMutex);
    }
    // Runs with no lock held, so a running exchange fails at its next wait and run can reach its
    // `stopping` check.
    m_shared->link.cancel();
    m_thread.stop(kStopBound);
}

void PedalThread::submit(Exchange exchange, Completion completion, Cut cut)
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->queued.push_back({std::move(exchange), std::move(completion), cut});
    m_shared->changed.notify_all();
}

void PedalThread::cancelRunning()
{
    std::lock_guard lock(m_shared->mutex);
    // Does nothing when idle or when the job is Cut::Never. Holding `mutex` keeps the cancel from
    // landing on the next job before that job's resumeAfterCancel.
    if (m_shared->running && m_shared->runningMayBeCut)
        m_shared->link.cancel();
}

void PedalThread::deliverFinished()
{
    for (;;) {
        Completion next;
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->finished.empty())
                return;
            // The completion is moved out and the lock released before it runs, so it may itself
            // submit more work.
            next = std::move(m_shared->finished.front());
            m_shared->finished.pop_front();
        }
        if (next)
            next();
    }
}

bool PedalThread::busy() const
{
    std::lock_guard lock(m_shared->mutex);
    // A finished exchange whose completion has not been delivered still counts as busy.
    return m_shared->running || !m_shared->queued.empty() || !m_shared->finished.empty();
}

bool PedalThread::finishAll(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        {
            std::unique_lock lock(m_shared->mutex);
            // The predicate ignores `finished`, since deliverFinished empties it just after. A
            // timeout returns false with completions possibly still waiting.
            if (!m_shared->changed.wait_until(lock, deadline,
                                              [this] { return !m_shared->running && m_shared->queued.empty(); }))
                return false;
        }
        deliverFinished();
        // A completion may have submitted more.
        if (!busy())
            return true;
    }
}

} // namespace device
