#include "tempolor/protocol/TransferThread.h"

#include "tempolor/common/Log.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <chrono>

namespace tempolor::protocol {

TransferThread::TransferThread(TransferOutManager* manager) : m_manager(manager) {}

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
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = true;
    }
    m_stop = false;
    m_thread = std::thread([this] { run(); });
}

bool TransferThread::wait(int ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_ended.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_running; }))
        return false;
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join(); // returns at once: the run has ended
    return true;
}

void TransferThread::waitUntilEnded()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_ended.wait(lock, [this] { return !m_running; });
    lock.unlock();
    if (m_thread.joinable())
        m_thread.join();
}

bool TransferThread::isRunning() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_running;
}

void TransferThread::run()
{
    if (m_manager && m_manager->isConnected()) {
        int length = m_manager->nextPacket(m_packet);
        while (length != 0 && !m_stop) {
            if (midi::MIDIComms* comms = midi::MIDIComms::instance())
                comms->sendSysEx(reinterpret_cast<const char*>(m_packet), length, false);
            length = m_manager->nextPacket(m_packet);
            if (length == 0)
                break;
            m_manager->updateProgress();
        }
        TLOG << "Buffer Transfer success";
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_running = false;
    m_ended.notify_all();
}

} // namespace tempolor::protocol
