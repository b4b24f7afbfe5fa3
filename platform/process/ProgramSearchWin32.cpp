/*
 * Finds programs on Windows. Only paths ending in ".exe", in any case, count as executable, and
 * each folder is tried with the name as given and then with ".exe" added. ownExecutableFolder cuts
 * the module path at its last slash, and PATH is split on ';'.
 */
#include "platform/process/PathFolders.h"
#include "platform/process/ProgramSearch.h"

#include <windows.h>

#include <cstdlib>

namespace platform {
namespace {

// Programs on Windows are found with or without their ".exe".
std::optional<std::string> executableIn(const std::string& folder, const std::string& name)
{
    // "flashwell" tries "flashwell", which the extension check rejects, then "flashwell.exe";
    // "a.exe" tries "a.exe" first, then "a.exe.exe".
    for (const std::string& candidate : {folder + "\\" + name, folder + "\\" + name + ".exe"})
        if (isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

} // namespace

bool isExecutableFile(const std::string& path)
{
    // Only the ending and the file's existence are checked; a file that is not a directory passes,
    // and there is no permission test.
    if (path.size() < 4 || _stricmp(path.c_str() + path.size() - 4, ".exe") != 0)
        return false;
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> ownExecutableFolder()
{
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
    // A result equal to the buffer size means the path was cut short, so no folder is given.
    if (n == 0 || n == sizeof path)
        return std::nullopt;
    std::string self(path, n);
    // Either kind of slash ends the folder part.
    const auto slash = self.find_last_of("\\/");
    if (slash == std::string::npos)
        return std::nullopt;
    return self.substr(0, slash);
}

std::optional<std::string> findProgram(const std::string& name, const std::optional<std::string>& folder)
{
    if (folder)
        if (auto beside = executableIn(*folder, name))
            return beside;
    for (const std::string& dir : pathFolders(';'))
        if (auto found = executableIn(dir, name))
            return found;
    return std::nullopt;
}

} // namespace platform
