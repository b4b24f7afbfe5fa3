#pragma once
// TransferThread: sends the data packets of one page on a thread of its
// own, so that the window stays responsive while a page goes out. Owned by
// TransferOutManager, which starts it for each page and waits for it, with
// a bound, before it touches the page's packet state again.
#include <memory>
#include <thread>

namespace tempolor::protocol {

class TransferOutManager;

class TransferThread {
public:
    explicit TransferThread(TransferOutManager* manager);
    // Joins a run that has ended; a run still stuck in a send must have been
    // abandoned first.
    ~TransferThread();
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // Sends the manager's current page; the previous run must have ended.
    void start();
    // Asks a running send to stop after the packet it is sending.
    void requestStop();
    // Waits at most ms for the run to end; true when no run is under way.
    bool wait(int ms);
    bool isRunning() const;
    // Leaves a run that is stuck in a send to end on its own: once the send
    // returns it touches the manager no more, and keepAlive (what the send
    // still uses) is released by the thread itself as it ends. This object
    // is then idle and sends nothing more.
    void abandon(std::shared_ptr<void> keepAlive);

private:
    struct Run;
    static void run(const std::shared_ptr<Run>& r);

    std::shared_ptr<Run> m_run; // shared with the thread, which may outlive this object
    std::thread m_thread;
};

} // namespace tempolor::protocol
