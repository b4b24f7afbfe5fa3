/*
 * The worker thread loops in run(), reading workerState on each pass: a watch pass looks for the
 * device and reads its versions, an update pass writes the firmware with retries, and closing
 * switches the device back and drops the claim before returning to idle. Between passes it waits
 * on a condition variable that setState, deviceNodesChanged, useDeviceChangeEvents and stop cut
 * short. Every visible change goes out through changed(), and the versions and handed-over file
 * cross threads under handoverLock. A pass touches the device only while holdClaim() holds the
 * cross-process claim.
 */
#include "flashwell/UpdaterWorker.h"

#include "base/Trace.h"

#include <chrono>

namespace flashwell {

namespace {
// A pause that lasts until the worker is woken.
constexpr int kUntilWoken = -1;
} // namespace

UpdaterWorker::UpdaterWorker(std::shared_ptr<platform::HidBus> bus, const FlowTiming& flowTiming)
    : timing(flowTiming), claimName("pedal-" + bus->sharedName()),
      updater(std::make_unique<UpdaterDevice>(std::move(bus), timing.transferTimeoutMs))
{}

bool UpdaterWorker::holdClaim()
{
    if (claim)
        return true;
    std::string error;
    const auto outcome = platform::ExclusiveClaim::take(claimName, claim, error);
    if (outcome == platform::ExclusiveClaim::Outcome::Failed) {
        // Nothing to enforce it with: work on, as before such claims.
        base::trace("Flashwell: the device cannot be claimed (%s)\n", error.c_str());
        return true;
    }
    const bool inUse = outcome == platform::ExclusiveClaim::Outcome::HeldElsewhere;
    // Only a change of the in-use flag is traced and announced, so a claim held elsewhere pass
    // after pass does not wake the window every period.
    if (deviceInUse.exchange(inUse) != inUse) {
        base::trace("Flashwell: %s\n", inUse ? "the device is in use by another updater" : "the device is free");
        refreshNeeded = true;
        changed();
    }
    return !inUse;
}

void UpdaterWorker::run()
{
    for (;;) {
        const int state = workerState.load();
        // Closing is handled before the quit check, so a stop right after setState(kClosing) still
        // switches the device back and releases the claim.
        if (state == kClosing) {
            closeDevice();
            claim.reset();
            int expected = kClosing;
            // Compare-exchange, so a state the window thread set while closing ran is not
            // overwritten by idle.
            workerState.compare_exchange_strong(expected, kIdle);
            changed();
        }
        if (quit.load())
            return;
        // Idle and closing never take the claim; a claim held by another updater turns the pass
        // into a plain pause.
        const bool mayUseDevice = (state == kWatch || state == kUpdate) && holdClaim();
        if (mayUseDevice && state == kWatch)
            watchDevice();
        else if (mayUseDevice && state == kUpdate) {
            runUpdate();
            continue; // the device is looked at again at once
        }
        pause(pauseAfter(state));
    }
}

int UpdaterWorker::pauseAfter(int state) const
{
    if (state != kWatch)
        return kUntilWoken; // idle: a new state wakes it
    // With change events, a watch pass waits for the next event, but a device in use or refused
    // keeps the period (100 ms by default), as no event reports its release.
    if (deviceEvents.load() && !deviceInUse.load() && !notPermitted.load())
        return kUntilWoken;
    return timing.watchPeriodMs;
}

void UpdaterWorker::pause(int ms)
{
    std::unique_lock lock(wakeLock);
    const auto woken = [this] { return wakeRequested || quit.load(); };
    if (ms == kUntilWoken)
        wake.wait(lock, woken);
    else
        wake.wait_for(lock, std::chrono::milliseconds(ms), woken);
    // Cleared after every wait, so a request made while no pause runs ends the next pause at once,
    // and one consumed here does not end the following one too.
    wakeRequested = false;
}

void UpdaterWorker::changed()
{
    workerChanged.signal();
    if (onChange)
        onChange();
}

void UpdaterWorker::deviceNodesChanged()
{
    wakeUp();
}

void UpdaterWorker::wakeUp()
{
    {
        std::lock_guard lock(wakeLock);
        // Set under wakeLock, so a pause cannot miss it between checking its predicate and
        // starting its wait.
        wakeRequested = true;
    }
    wake.notify_all();
}

void UpdaterWorker::useDeviceChangeEvents()
{
    deviceEvents = true;
    wakeUp(); // one pass under the new rule
}

std::string UpdaterWorker::takeHandedOverFile()
{
    std::lock_guard lock(handoverLock);
    if (nextFile) {
        updater->useFile(*nextFile);
        nextFile.reset();
    }
    return identity;
}

void UpdaterWorker::watchDevice()
{
    const std::string identity = takeHandedOverFile();
    // An empty identity watches for the file's device; a given identity is opened directly.
    const bool now = identity.empty() ? updater->present() : updater->openByIdentity(identity);
    // A device found without opening is opened by the version read; one the
    // user may not open fails either way.
    const bool versionsRead = now && now != present.load() && updater->readVersions();
    const bool refused = updater->openRefused();
    // Nothing changed since the last pass: no signal, so a steady device costs the window nothing.
    if (now == present.load() && refused == notPermitted.load())
        return;
    notPermitted = refused;
    if (versionsRead) {
        const device::DeviceVersion h = updater->hardwareVersion(), f = updater->firmwareVersion();
        base::trace("Flashwell: device vid_%04x&pid_%04x: hardware %s, firmware %s\n", updater->target().vendorId,
                    updater->target().productId, device::versionText(h).c_str(), device::versionText(f).c_str());
        // Both versions are written under the lock, so the window thread never reads one from an
        // older device.
        std::lock_guard lock(handoverLock);
        hardware = h;
        firmware = f;
    }
    present = now;
    refreshNeeded = true;
    deviceChanged.signal();
    changed();
}

void UpdaterWorker::runUpdate()
{
    takeHandedOverFile();
    // Reset here and in the window's result flag before updateStarted, so no reader takes an
    // earlier update's success for this one.
    result = false;
    if (std::atomic<bool>* target = resultTarget.load())
        target->store(false);
    progress = 0;
    ++updatesStarted;
    displayState = kStarting;
    updateStarted.signal();
    changed();

    auto onProgress = [this](int percent) {
        if (progress.exchange(percent) != percent)
            changed();
    };
    // stopWrite lets another thread ask the write to end early.
    const bool ok = updateWithRetries(*updater, onProgress, timing.retry, &stopWrite);
    // A half-written image must not be started: the device is closed and
    // not sent back to its firmware until a write succeeds.
    writeIncomplete = !ok;
    if (!ok)
        updater->close();
    base::trace("Flashwell: update %s\n", ok ? "succeeded" : "failed");

    result = ok;
    if (std::atomic<bool>* target = resultTarget.load())
        target->store(ok);
    displayState = kFinished;
    // With autoClose, done and updateDone tell the window to close; otherwise a failure marks the
    // device absent so the next watch pass reads it afresh after failurePauseMs, or sooner if
    // woken.
    if (autoClose.load()) {
        done = true;
        updateDone.signal();
    } else if (!ok) {
        // Look for the device afresh and read it again after a pause.
        present = false;
        changed();
        pause(timing.failurePauseMs);
    }
    int expected = kUpdate;
    // A kClosing set during the update stays in place.
    workerState.compare_exchange_strong(expected, kWatch);
    changed();
}

void UpdaterWorker::closeDevice()
{
    // A device left mid-write is only closed, never sent back to its firmware.
    if (!writeIncomplete)
        updater->switchMode(); // only when open
    updater->close();
}

void UpdaterWorker::setState(int state)
{
    workerState = state;
    wakeUp();
}

void UpdaterWorker::stop()
{
    {
        std::lock_guard lock(wakeLock);
        quit = true;
    }
    wake.notify_all();
}

} // namespace flashwell
