/*
 * Builds both 256-entry CRC tables at compile time from one polynomial and runs the two
 * byte-at-a-time loops over them. The left-shift table serves areaChecksum, and the right-shift
 * table serves the right-shifting variant.
 */
#include "base/Crc32.h"

#include <array>

namespace base {
namespace {

constexpr std::uint32_t kPolynomial = 0x04C11DB7u;

constexpr std::array<std::uint32_t, 256> makeLeftShiftTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        // The byte starts at the top so that eight left shifts push it out through bit 31.
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ kPolynomial : c << 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> makeRightShiftTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? kPolynomial ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kLeftShift = makeLeftShiftTable();
constexpr auto kRightShift = makeRightShiftTable();

} // namespace

std::uint32_t areaChecksum(const std::uint8_t* data, std::size_t wordCount)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t w = 0; w < wordCount; ++w, data += 4) {
        // The bytes of each word go from data[3] down to data[0], so a little-endian word enters
        // most significant byte first.
        for (int k = 3; k >= 0; --k)
            crc = (crc << 8) ^ kLeftShift[(crc >> 24) ^ data[k]];
    }
    return crc;
}

std::uint32_t crc32RightShiftUpdate(std::uint32_t crc, const std::uint8_t* data, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ kRightShift[(crc ^ data[i]) & 0xFFu];
    return crc;
}

} // namespace base
