/*
 * Returns glibc's program_invocation_short_name, which is the start name without its folder.
 */
#include "base/ProgramName.h"

#include <cerrno>

namespace base {

const char* programShortName()
{
    return program_invocation_short_name;
}

} // namespace base
