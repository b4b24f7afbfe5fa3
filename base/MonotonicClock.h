#pragma once
#include <cstdint>

namespace base {

// Milliseconds from a monotonic clock, truncated to 32 bits. The value wraps
// about every 49.7 days; always compare two readings through elapsedMs, whose
// unsigned subtraction stays correct across the wrap.
std::uint32_t monotonicMs();

inline std::uint32_t elapsedMs(std::uint32_t start, std::uint32_t now)
{
    return now - start;
}

} // namespace base
