#pragma once
#include <cstddef>
#include <cstdint>

namespace flashwell {

// The firmware file's whole-file checksum: a right-shifting table CRC-32
// built from the polynomial value 0x04C11DB7 as it stands (not its reversed
// form), started at 0 and complemented at the end. It is not the common
// zlib CRC-32; files made by other tools rely on this exact variant.
std::uint32_t fileChecksum(const std::uint8_t* data, std::size_t length);

} // namespace flashwell
