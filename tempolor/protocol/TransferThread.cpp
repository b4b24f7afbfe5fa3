#include "tempolor/protocol/TransferThread.h"

#include "tempolor/common/Log.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tempolor::protocol {

// What the thread and its owner share. The manager is reached only under
// the lock and only while it is set; the send itself runs without the lock,
// so an owner never waits for a send.
struct TransferThread::Run {
    std::mutex lock;
    std::condition_variable ended;
    bool running = false;
    std::atomic<bool> stop{false};
    TransferOutManager* manager = nullptr;
    unsigned char packet[48] = {};
};

TransferThread::TransferThread(TransferOutManager* manager) : m_run(std::make_shared<Run>())
{
    m_run->manager = manager;
}

TransferThread::~TransferThread()
{
    m_run->stop = true;
    {
        std::lock_guard<std::mutex> lock(m_run->lock);
        m_run->manager = nullptr;
    }
    m_thread.stop(kStopBound);
}

void TransferThread::start()
{
    m_thread.stop(kStopBound); // the previous run has ended: only its thread is joined
    {
        std::lock_guard<std::mutex> lock(m_run->lock);
        m_run->running = true;
    }
    m_run->stop = false;
    m_thread = base::WorkerThread("transfer", [r = m_run] { run(r); });
}

void TransferThread::requestStop()
{
    m_run->stop = true;
}

bool TransferThread::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_run->lock);
    return m_run->ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_run->running; });
}

bool TransferThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_run->lock);
    return m_run->running;
}

void TransferThread::run(const std::shared_ptr<Run>& r)
{
    bool first = true;
    for (;;) {
        int length = 0;
        // Held for this send only: a service closed meanwhile lives until
        // the send returns, and goes with it.
        std::shared_ptr<midi::MIDIComms> comms;
        {
            std::lock_guard<std::mutex> lock(r->lock);
            if (!r->manager || r->stop)
                break;
            if (first && !r->manager->isConnected())
                break;
            length = r->manager->nextPacket(r->packet);
            if (length == 0) {
                TLOG << "Buffer Transfer success";
                break;
            }
            if (!first)
                r->manager->updateProgress();
            first = false;
            comms = r->manager->sendingComms();
        }
        if (comms)
            comms->sendSysEx(reinterpret_cast<const char*>(r->packet), length, false);
    }
    std::lock_guard<std::mutex> lock(r->lock);
    r->running = false;
    if (r->manager)
        QMetaObject::invokeMethod(r->manager, "onPacketsSent", Qt::QueuedConnection);
    r->ended.notify_all();
}

} // namespace tempolor::protocol
