/*
 * Writes the image and, after any failed write that was not stopped, pauses, closes and reopens
 * the device until it opens, the retry window ends or a stop is set. A new write from the start
 * follows only when the reopen succeeded inside the window, which is measured from the call, not
 * per attempt.
 */
#include "flashwell/RetryingUpdate.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"

#include <chrono>
#include <thread>

namespace flashwell {

bool updateWithRetries(UpdaterDevice& device, const ProgressOutput& progress, const RetryTiming& timing,
                       const std::atomic<bool>* stop)
{
    // Progress is reset to 0 before the first attempt.
    if (progress)
        progress(0);
    const std::uint32_t start = base::monotonicMs();
    auto elapsed = [&] { return base::elapsedMs(start, base::monotonicMs()); };
    auto stopped = [&] { return stop && stop->load(); };
    for (int attempt = 1;; ++attempt) {
        if (device.writeImage(progress, stop))
            return true;
        if (stopped())
            return false;
        base::trace("Flashwell: attempt %d failed after %u ms\n", attempt, unsigned(elapsed()));
        bool reopened = false;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(timing.pauseMs));
            device.close();
            reopened = device.ensureOpen();
        } while (!reopened && elapsed() < timing.windowMs && !stopped());
        // A reopen that came too late, or a stop, ends the update as a failure.
        if (elapsed() >= timing.windowMs || stopped())
            return false;
    }
}

} // namespace flashwell
