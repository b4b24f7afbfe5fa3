#include "base/MonotonicClock.h"

#include <windows.h>
#include <timeapi.h>

namespace base {

// The multimedia timer: milliseconds since the system started, wrapping at
// 32 bits exactly as the readings are compared.
std::uint32_t monotonicMs()
{
    return ::timeGetTime();
}

} // namespace base
