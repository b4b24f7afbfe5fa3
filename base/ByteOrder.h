/*
 * Reads and writes little-endian 16- and 32-bit values through byte pointers that must hold 2 or 4
 * bytes.
 */
#pragma once
// Little-endian numbers in file headers, HID frames and memory images.
#include <cstdint>

namespace base {

inline std::uint16_t readLe16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t readLe32(const std::uint8_t* p)
{
    // Each byte is widened before shifting, because p[3] << 24 on a plain int would overflow for
    // bytes of 0x80 and up.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline void writeLe16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline void writeLe32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace base
