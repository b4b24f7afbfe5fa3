#include "platform/process/ProgramSearch.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool isExecutableFile(const std::string& path)
{
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> ownExecutableFolder()
{
    std::error_code error;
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
    const char* path = std::getenv("PATH");
    if (!path)
        return std::nullopt;
    const std::string folders = path;
    for (size_t start = 0; start <= folders.size();) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string dir = folders.substr(start, end - start);
        if (!dir.empty() && isExecutableFile(dir + "/" + name))
            return dir + "/" + name;
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace platform
