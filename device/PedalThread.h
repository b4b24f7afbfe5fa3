#pragma once
// The pedal's own thread. It owns the device link and runs exchanges with
// the pedal one at a time, in the order they were submitted, so that the
// window thread never waits on the device. Each exchange comes with a
// completion that runs on the owner's thread, in the same order, when the
// owner calls deliverFinished: `wake` (called on the pedal thread) tells the
// owner that one is waiting.
#include "base/WorkerThread.h"
#include "device/HidDeviceLink.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace device {

class PedalThread {
public:
    using Exchange = std::function<void(HidDeviceLink&)>;
    using Completion = std::function<void()>;

    // How long destruction waits for a cancelled exchange before leaving the
    // thread to end on its own (a kernel call may be stuck in it).
    static constexpr std::chrono::milliseconds kStopBound{300};

    PedalThread(std::shared_ptr<platform::HidBus> bus, std::function<void()> wake);
    // Cancels what runs, drops what waits and stops the thread within kStopBound.
    ~PedalThread();
    PedalThread(const PedalThread&) = delete;
    PedalThread& operator=(const PedalThread&) = delete;

    // Whether cancelRunning may cut an exchange short: a read may be, a write
    // is left to end so that the pedal never keeps half an image.
    enum class Cut { Allowed, Never };

    void submit(Exchange exchange, Completion completion, Cut cut);
    // The running exchange, when it may be cut, fails at its next wait; the
    // queued ones still run. Destruction cuts whatever runs.
    void cancelRunning();
    // Owner's thread: runs the completions of finished exchanges, in order.
    void deliverFinished();
    // Something is queued, running or waiting for its completion.
    bool busy() const;
    // Owner's thread, for tools that may block: waits until every exchange
    // has run (at most `timeout`), then delivers. True when nothing is left.
    bool finishAll(std::chrono::milliseconds timeout);

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    base::WorkerThread m_thread;
};

} // namespace device
