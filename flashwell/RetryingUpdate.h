#pragma once
// The update as the worker runs it: write the image, and when that fails,
// reopen the device and start again from the first page for as long as the
// retry window lasts (the device may re-enumerate during an update).
#include "flashwell/UpdaterDevice.h"

#include <cstdint>

namespace flashwell {

struct RetryTiming {
    std::uint32_t windowMs = 15000; // retries start only within this time
    std::uint32_t pauseMs = 250;    // between closing and reopening
};

// A set `stop` ends the update as a failure at the next block or pause.
bool updateWithRetries(UpdaterDevice& device, const ProgressOutput& progress = {}, const RetryTiming& timing = {},
                       const std::atomic<bool>* stop = nullptr);

} // namespace flashwell
