#include "platform/paths/AppDataFolder.h"

#include <windows.h>

#include <shlobj.h>

namespace platform {

// The roaming application-data folder itself, created when missing: the
// programs keep their one file (the firmware handed to the updater) there.
std::optional<std::string> applicationDataFolder()
{
    char folder[MAX_PATH] = {};
    if (::SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
        return std::nullopt;
    return std::string(folder);
}

} // namespace platform
