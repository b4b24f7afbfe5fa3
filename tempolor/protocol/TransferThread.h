#pragma once
// TransferThread: sends the data packets of one page on a thread of its
// own, so that the window stays responsive while a page goes out. Owned by
// TransferOutManager, which starts it for each page and waits for it, with
// a bound, before it touches the page's packet state again.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tempolor::protocol {

class TransferOutManager;

class TransferThread {
public:
    explicit TransferThread(TransferOutManager* manager);
    // The owner has seen the last run end (wait); joins it.
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // Sends the manager's current page; the previous run must have ended.
    void start();
    // Asks a running send to stop after the packet it is sending.
    void requestStop() { m_stop = true; }
    // Waits at most ms for the run to end; true when no run is under way.
    bool wait(int ms);
    // Waits without a bound (only where the thread uses what would go next).
    void waitUntilEnded();
    bool isRunning() const;

private:
    void run();

    TransferOutManager* m_manager;
    unsigned char m_packet[48] = {};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::condition_variable m_ended;
    bool m_running = false;
    std::thread m_thread;
};

} // namespace tempolor::protocol
