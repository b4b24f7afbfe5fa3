/*
 * Computes the pedal's memory-area CRC from a 256-entry table built at compile time. Each entry is
 * one byte shifted through eight MSB-first shift-and-XOR steps with the polynomial.
 */
#include "device/AreaChecksum.h"

#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kTable = makeTable();

} // namespace

std::uint32_t areaChecksum(const std::uint8_t* data, std::size_t wordCount)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t w = 0; w < wordCount; ++w, data += 4) {
        // Takes the bytes in the order 3, 2, 1, 0, so each little-endian word goes in most
        // significant byte first.
        crc = (crc << 8) ^ kTable[(crc >> 24) ^ data[3]];
        crc = (crc << 8) ^ kTable[(crc >> 24) ^ data[2]];
        crc = (crc << 8) ^ kTable[(crc >> 24) ^ data[1]];
        crc = (crc << 8) ^ kTable[(crc >> 24) ^ data[0]];
    }
    // Returned without a final XOR.
    return crc;
}
