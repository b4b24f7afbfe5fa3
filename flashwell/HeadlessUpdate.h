#pragma once
// The command-line update without the window: wait for the device, load the
// file, write it with retries and switch the device back to its firmware,
// printing the updater's texts and progress as it goes.
#include "flashwell/CommandLine.h"
#include "flashwell/RetryingUpdate.h"

#include <iosfwd>
#include <memory>

namespace flashwell {

struct HeadlessTiming {
    int deviceWaitMs = 10000;
    int devicePollMs = 100;
    int transferTimeoutMs = kTransferTimeoutMs;
    RetryTiming retry;
};

// Runs the update that `request` asks for (both path and identity must be
// given) and returns how it ended.
RunOutcome runHeadlessUpdate(std::shared_ptr<platform::HidBus> bus, const CommandLineRequest& request,
                             std::ostream& out, const HeadlessTiming& timing = {});

} // namespace flashwell
