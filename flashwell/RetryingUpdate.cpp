#include "flashwell/RetryingUpdate.h"

#include "platform/clock/MonotonicClock.h"
#include "platform/trace/Trace.h"

#include <chrono>
#include <thread>

namespace flashwell {

bool updateWithRetries(UpdaterDevice& device, const ProgressOutput& progress, const RetryTiming& timing)
{
    if (progress)
        progress(0);
    const std::uint32_t start = platform::monotonicMs();
    auto elapsed = [&] { return platform::elapsedMs(start, platform::monotonicMs()); };
    for (int attempt = 1;; ++attempt) {
        if (device.writeImage(progress))
            return true;
        trace("Flashwell: attempt %d failed after %u ms\n", attempt, unsigned(elapsed()));
        bool reopened = false;
        do {
            std::this_thread::sleep_for(std::chrono::milliseconds(timing.pauseMs));
            device.close();
            reopened = device.ensureOpen();
        } while (!reopened && elapsed() < timing.windowMs);
        if (elapsed() >= timing.windowMs)
            return false;
    }
}

} // namespace flashwell
