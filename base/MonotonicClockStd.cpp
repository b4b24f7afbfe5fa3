/*
 * Keeps only the low 32 bits of steady_clock's milliseconds, so readings wrap as elapsedMs
 * expects.
 */
#include "base/MonotonicClock.h"

#include <chrono>

namespace base {

std::uint32_t monotonicMs()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<std::uint32_t>(ms);
}

} // namespace base
