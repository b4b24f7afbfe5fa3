#pragma once
// Setting and clearing environment variables from a test, on every system
// the tests run on.
#include <cstdlib>

namespace base::testing {

inline void setEnvironment(const char* name, const char* value)
{
#ifdef _WIN32
    ::_putenv_s(name, value);
#else
    ::setenv(name, value, 1);
#endif
}

inline void clearEnvironment(const char* name)
{
#ifdef _WIN32
    ::_putenv_s(name, ""); // an empty value removes the variable
#else
    ::unsetenv(name);
#endif
}

} // namespace base::testing
