#pragma once
// The two CRC-32 variants the host programs compute. Both use the polynomial
// 0x04C11DB7; they differ in direction, start value and final complement.
#include <cstddef>
#include <cstdint>

namespace base {

// CRC-32/MPEG-2 over `wordCount` 32-bit words read little-endian from memory
// and fed most significant byte first: start 0xFFFFFFFF, no reflection, no
// final XOR. The pedal's memory areas, settings records and firmware pages,
// and the metronome's page CRC. One zero word -> 0xC704DD7B.
std::uint32_t areaChecksum(const std::uint8_t* data, std::size_t wordCount);

// Right-shifting table CRC built from 0x04C11DB7 as written (not its
// bit-reversed form), start 0, result complemented. Not zlib's CRC-32:
// firmware files made by other tools rely on this exact variant.
// "123456789" -> 0xFCD74687; no bytes -> 0xFFFFFFFF.
std::uint32_t crc32RightShiftUpdate(std::uint32_t state, const std::uint8_t* data, std::size_t n);
inline std::uint32_t crc32RightShiftFinish(std::uint32_t state)
{
    return ~state;
}
inline std::uint32_t crc32RightShift(const std::uint8_t* data, std::size_t n)
{
    return crc32RightShiftFinish(crc32RightShiftUpdate(0, data, n));
}

} // namespace base
