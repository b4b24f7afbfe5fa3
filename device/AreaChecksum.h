#pragma once
#include <cstddef>
#include <cstdint>

// The pedal's memory checksum: CRC-32 with polynomial 0x04C11DB7, initial
// value 0xFFFFFFFF, no reflection and no final XOR, over 32-bit words read
// little-endian from memory and fed most significant byte first.
// `data` holds wordCount * 4 bytes.
std::uint32_t areaChecksum(const std::uint8_t* data, std::size_t wordCount);
