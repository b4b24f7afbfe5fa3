#pragma once
// The temporary firmware file Tunedeck writes for Flashwell. Tunedeck removes
// it once Flashwell has ended; when Tunedeck was closed first, Flashwell
// removes it at its own end, whatever the update's outcome.
#include "flashwell/CommandLine.h"
#include "platform/paths/HandedOverFile.h"

#include <optional>

namespace flashwell {

// Taken when the command line's -path: names Tunedeck's temporary firmware
// file in the user's data folder; none for any other file, which is the
// user's own and never removed.
std::optional<platform::HandedOverFile> takeHandedOverFirmware(const CommandLineRequest& request);

// At the end of the run: removes the file when its writer is gone.
void leaveHandedOverFirmware(const std::optional<platform::HandedOverFile>& file);

} // namespace flashwell
