#pragma once
// The updater page's worker: the thread that watches the device, reads its
// versions and writes the firmware, with everything it touches. The window
// thread's UpdaterFlow shares it: single-writer atomic flags, the device's
// versions and the next file under a small lock, and three events. Owned
// jointly, so that a worker stuck in a device call past its owner's bound
// can be left to end on its own.
#include "base/AutoResetEvent.h"
#include "flashwell/RetryingUpdate.h"
#include "flashwell/SfuFile.h"
#include "flashwell/UpdaterDevice.h"
#include "platform/instance/ExclusiveClaim.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace flashwell {

struct FlowTiming {
    int watchPeriodMs = 100;   // the worker's pause after each pass
    int failurePauseMs = 2000; // after a failed interactive update
    int deviceWaitMs = 10000;  // command-line start: the device must appear within this
    int errorCloseMs = 2000;   // command-line error shown this long before closing
    int stopWaitMs = 2000;     // destruction: the worker's return to idle
    int transferTimeoutMs = kTransferTimeoutMs;
    RetryTiming retry;
};

struct UpdaterWorker {
    enum WorkerState { kIdle = 0, kWatch = 1, kUpdate = 2, kClosing = 3 };
    enum DisplayState { kNone = 0, kStarting = 1, kUpdating = 2, kFinished = 3, kRestored = 4 };

    UpdaterWorker(std::shared_ptr<platform::HidBus> bus, const FlowTiming& timing);

    // The thread's body: runs until stop().
    void run();
    // Any thread: the worker takes up `state` at once.
    void setState(int state);
    // Ends run() at its next pause.
    void stop();
    // Any thread: device nodes changed; the worker looks for the device now.
    void deviceNodesChanged();
    // From now on device changes are announced (deviceNodesChanged), so the
    // worker looks for the device on those instead of every watch period;
    // it goes on looking each period while the device is held by another
    // updater or refused to this user, as no event says when that ends.
    void useDeviceChangeEvents();

    const FlowTiming timing;
    // Only one updater talks to the pedal at a time, in any process: the
    // worker holds this claim while it watches or writes the device.
    const std::string claimName;
    // Touched by the worker thread only.
    std::unique_ptr<platform::ExclusiveClaim> claim;
    std::unique_ptr<UpdaterDevice> updater;
    bool writeIncomplete = false;

    // Shared flags, each with one writer at a time.
    std::atomic<int> workerState{kIdle};
    std::atomic<int> displayState{kNone};
    std::atomic<bool> present{false};
    std::atomic<bool> done{false};
    std::atomic<bool> autoClose{false};
    std::atomic<bool> result{false};
    std::atomic<bool> refreshNeeded{false};
    std::atomic<bool> quit{false};
    std::atomic<bool> stopWrite{false};
    // Another updater has the device; this one waits for it.
    std::atomic<bool> deviceInUse{false};
    std::atomic<bool> deviceEvents{false};
    // The device is there, but this user may not open it.
    std::atomic<bool> notPermitted{false};
    std::atomic<int> progress{0};
    std::atomic<unsigned> updatesStarted{0};
    std::atomic<std::atomic<bool>*> resultTarget{nullptr};

    // Window thread to worker: the identity to watch and the next file;
    // worker to window thread: the device's versions.
    mutable std::mutex handoverLock;
    std::string identity;
    std::shared_ptr<const SfuFile> nextFile;
    device::DeviceVersion hardware, firmware;

    // The worker's pause, cut short by a new state or by the end.
    std::mutex wakeLock;
    std::condition_variable wake;
    bool wakeRequested = false;

    base::AutoResetEvent deviceChanged, updateStarted, updateDone, workerChanged;
    // Called on the worker's thread with every workerChanged signal: the
    // window wakes its display poll with it. Set before the thread starts.
    std::function<void()> onChange;

private:
    // The file the window thread handed over, now in the updater; answers
    // the identity to watch (empty: the file's).
    std::string takeHandedOverFile();
    void watchDevice();
    void runUpdate();
    void closeDevice();
    void pause(int ms);
    // The pause after a pass in `state`: a watch period, or until woken.
    int pauseAfter(int state) const;
    // Ends the current pause (or the next one) at once.
    void wakeUp();
    // Signals workerChanged and tells onChange.
    void changed();
    // Takes the claim on the device unless it is held; false while another
    // updater holds it.
    bool holdClaim();
};

} // namespace flashwell
