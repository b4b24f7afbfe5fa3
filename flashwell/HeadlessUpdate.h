#pragma once
// The command-line update without the window: the page's own flow, with its
// texts and progress printed instead of drawn.
#include "flashwell/CommandLine.h"
#include "flashwell/UpdaterFlow.h"

#include <iosfwd>
#include <memory>

namespace flashwell {

// The console shows an error and ends at once, where the window keeps it on
// screen for two seconds.
FlowTiming headlessTiming();

// Runs the update that `request` asks for (both path and identity must be
// given) and returns how it ended.
RunOutcome runHeadlessUpdate(std::shared_ptr<platform::HidBus> bus, const CommandLineRequest& request,
                             std::ostream& out, const FlowTiming& timing = headlessTiming());

} // namespace flashwell
