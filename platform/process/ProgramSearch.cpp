/*
 * Finds programs on POSIX. A candidate must be a regular file that passes access with X_OK.
 * findProgram tries folder/name first, then each PATH folder split on ':' in order, and returns
 * the first hit. ownExecutableFolder reads the /proc/self/exe link.
 */
#include "platform/process/ProgramSearch.h"

#include "platform/process/PathFolders.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool isExecutableFile(const std::string& path)
{
    // stat follows symbolic links, so a link to an executable counts, while a directory fails
    // S_ISREG.
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> ownExecutableFolder()
{
    std::error_code error;
    // The error_code overload reports failure in `error` instead of throwing.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || self.empty())
        return std::nullopt;
    return self.parent_path().string();
}

std::optional<std::string> findProgram(const std::string& name, const std::optional<std::string>& folder)
{
    if (folder) {
        const std::string beside = *folder + "/" + name;
        if (isExecutableFile(beside))
            return beside;
    }
    // pathFolders drops empty entries, so they never stand for the current folder.
    for (const std::string& dir : pathFolders(':'))
        if (isExecutableFile(dir + "/" + name))
            return dir + "/" + name;
    return std::nullopt;
}

} // namespace platform
