#include "tempolor/protocol/ServiceWorker.h"

#include <QMetaObject>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace tempolor::protocol {

// The queues between the owner and the thread. Results pass through this
// lock (not only through Qt's event queue), so what a step made is seen
// complete on the owner's thread.
struct ServiceWorker::Shared {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    std::deque<Done> results;
    bool stopping = false;
    ServiceWorker* owner = nullptr; // cleared before the owner goes

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> l(lock);
                wake.wait(l, [this] { return !jobs.empty() || stopping; });
                if (jobs.empty())
                    return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            Done done = job();
            job = nullptr; // what the step owned goes here, on this thread
            std::lock_guard<std::mutex> l(lock);
            if (!owner)
                continue;
            results.push_back(std::move(done));
            QMetaObject::invokeMethod(owner, "deliver", Qt::QueuedConnection);
        }
    }
};

ServiceWorker::ServiceWorker(QObject* parent) : QObject(parent), m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_thread = base::WorkerThread("MIDI service", [shared = m_shared] { shared->run(); });
}

ServiceWorker::~ServiceWorker()
{
    if (!m_finished)
        finish(kStopBound);
}

void ServiceWorker::post(Job job)
{
    ++m_outstanding;
    {
        std::lock_guard<std::mutex> l(m_shared->lock);
        m_shared->jobs.push_back(std::move(job));
    }
    m_shared->wake.notify_one();
}

bool ServiceWorker::finish(std::chrono::milliseconds bound)
{
    m_finished = true;
    {
        std::lock_guard<std::mutex> l(m_shared->lock);
        m_shared->owner = nullptr;
        m_shared->stopping = true;
    }
    m_shared->wake.notify_one();
    const bool ended = m_thread.stop(bound);
    std::deque<Done> dropped;
    {
        std::lock_guard<std::mutex> l(m_shared->lock);
        dropped.swap(m_shared->results);
    }
    m_outstanding = 0;
    return ended;
}

void ServiceWorker::deliver()
{
    std::deque<Done> ready;
    {
        std::lock_guard<std::mutex> l(m_shared->lock);
        ready.swap(m_shared->results);
    }
    for (Done& done : ready) {
        --m_outstanding;
        if (done)
            done();
    }
}

} // namespace tempolor::protocol
