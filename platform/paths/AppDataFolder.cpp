/*
 * Picks a base folder from the environment, appends the programs' folder name and creates it with
 * its parents. A relative or empty XDG_DATA_HOME falls back to HOME, and no HOME gives no folder.
 */
#include "platform/paths/AppDataFolder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::optional<std::string> applicationDataFolder()
{
    namespace fs = std::filesystem;
    fs::path base;
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || !*home)
            return std::nullopt;
        base = fs::path(home) / ".local" / "share";
    }
    const fs::path folder = base / "quorvane-zorada";
    std::error_code error;
    // is_directory confirms what create_directories left behind, since the folder may already have
    // existed.
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error))
        return std::nullopt;
    return folder.string();
}

} // namespace platform
