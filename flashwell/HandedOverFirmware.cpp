/*
 * Decides at start whether the file named by -path: is the firmware handed over in the
 * application-data folder, and at the end removes that file if the process that started this one
 * has ended.
 */
#include "flashwell/HandedOverFirmware.h"

#include "base/Trace.h"
#include "online/FirmwareHandoff.h"
#include "platform/paths/AppDataFolder.h"

#include <cerrno>
#include <cstring>

namespace flashwell {

std::optional<platform::HandedOverFile> takeHandedOverFirmware(const CommandLineRequest& request)
{
    if (!request.path)
        return std::nullopt;
    const std::optional<std::string> folder = platform::applicationDataFolder();
    if (!folder)
        return std::nullopt;
    // No path or no data folder gives none.
    return platform::HandedOverFile::take(*request.path, *folder + "/" + online::kFirmwareFileName);
}

void leaveHandedOverFirmware(const std::optional<platform::HandedOverFile>& file)
{
    if (!file)
        return;
    const int result = file->removeIfStarterEnded();
    // ECHILD is left untraced; any other nonzero value is an errno code.
    if (result == 0)
        base::trace("Flashwell: removed %s, left by its writer\n", file->path().c_str());
    else if (result != ECHILD)
        base::trace("Flashwell: %s not removed: %s\n", file->path().c_str(), std::strerror(result));
}

} // namespace flashwell
