#pragma once
// The folders the PATH variable names, in order, empty entries left out.
#include <cstdlib>
#include <string>
#include <vector>

namespace platform {

inline std::vector<std::string> pathFolders(char separator)
{
    std::vector<std::string> folders;
    const char* path = std::getenv("PATH");
    if (!path)
        return folders;
    const std::string text = path;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            folders.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

} // namespace platform
