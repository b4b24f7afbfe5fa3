#include "tempolor/protocol/TransferThread.h"

#include "tempolor/common/Log.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tempolor::protocol {

// What the thread and its owner share. The manager is reached only under
// the lock and only while it is set; the send itself runs without the lock,
// so an owner that gives up on a stuck send never waits for it.
struct TransferThread::Run {
    std::mutex lock;
    std::condition_variable ended;
    bool running = false;
    std::atomic<bool> stop{false};
    TransferOutManager* manager = nullptr;
    std::shared_ptr<void> keepAlive;
    unsigned char packet[48] = {};
};

TransferThread::TransferThread(TransferOutManager* manager) : m_run(std::make_shared<Run>())
{
    m_run->manager = manager;
}

TransferThread::~TransferThread()
{
    if (m_thread.joinable())
        m_thread.join();
}

void TransferThread::start()
{
    if (m_thread.joinable())
        m_thread.join(); // the previous run has ended (the owner waited for it)
    {
        std::lock_guard<std::mutex> lock(m_run->lock);
        m_run->running = true;
    }
    m_run->stop = false;
    m_thread = std::thread([r = m_run] { run(r); });
}

void TransferThread::requestStop()
{
    m_run->stop = true;
}

bool TransferThread::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_run->lock);
    if (!m_run->ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_run->running; }))
        return false;
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join(); // returns at once: the run has ended
    return true;
}

bool TransferThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_run->lock);
    return m_run->running;
}

void TransferThread::abandon(std::shared_ptr<void> keepAlive)
{
    m_run->stop = true;
    {
        std::lock_guard<std::mutex> lock(m_run->lock);
        m_run->manager = nullptr;
        if (m_run->running)
            m_run->keepAlive = std::move(keepAlive);
    }
    if (m_thread.joinable())
        m_thread.detach();
    // What is left here is idle: waiting on it ends at once.
    m_run = std::make_shared<Run>();
}

void TransferThread::run(const std::shared_ptr<Run>& r)
{
    bool first = true;
    for (;;) {
        int length = 0;
        midi::MIDIComms* comms = nullptr;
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
            comms = midi::MIDIComms::instance();
        }
        if (comms)
            comms->sendSysEx(reinterpret_cast<const char*>(r->packet), length, false);
    }
    std::shared_ptr<void> keepAlive;
    std::lock_guard<std::mutex> lock(r->lock);
    keepAlive.swap(r->keepAlive); // released after the lock, as the thread ends
    r->running = false;
    r->ended.notify_all();
}

} // namespace tempolor::protocol
