#pragma once
// Switches read from the environment: NAME=1 turns one on, anything else
// (or nothing) leaves it off.
#include <cstdlib>
#include <cstring>

namespace base {

inline bool environmentFlag(const char* name)
{
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

} // namespace base
