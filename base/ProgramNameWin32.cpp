/*
 * Computes the name once from the executable's path; the static string keeps the returned pointer
 * valid.
 */
#include "base/ProgramName.h"

#include <windows.h>

#include <string>

namespace base {

const char* programShortName()
{
    static const std::string name = [] {
        char path[MAX_PATH] = {};
        const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
        std::string file(path, n);
        // With no separator, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the
        // whole name.
        file = file.substr(file.find_last_of("\\/") + 1);
        if (file.size() > 4 && _stricmp(file.c_str() + file.size() - 4, ".exe") == 0)
            file.resize(file.size() - 4);
        return file;
    }();
    return name.c_str();
}

} // namespace base
