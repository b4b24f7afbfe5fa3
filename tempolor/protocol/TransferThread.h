#pragma once
// TransferThread: sends the data packets of one page on a thread of its
// own, so that the window stays responsive while a page goes out. Owned by
// TransferOutManager, which starts it for each page once the previous run
// has ended; the run tells the manager, on the manager's thread, when it
// has ended.
#include "base/WorkerThread.h"

#include <chrono>
#include <memory>

namespace tempolor::protocol {

class TransferOutManager;

class TransferThread {
public:
    // How long destruction waits for a run to stop after its current packet.
    static constexpr std::chrono::milliseconds kStopBound{100};

    explicit TransferThread(TransferOutManager* manager);
    // Stops a run after its current packet. A run whose send does not return
    // within kStopBound is left to end on its own: it touches the manager no
    // more and keeps only the MIDI service of that send, which it releases
    // as it ends.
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

private:
    struct Run;
    static void run(const std::shared_ptr<Run>& r);

    std::shared_ptr<Run> m_run; // shared with the thread, which may outlive this object
    base::WorkerThread m_thread;
};

} // namespace tempolor::protocol
