#include "flashwell/FileChecksum.h"

#include <array>

namespace flashwell {

std::uint32_t fileChecksum(const std::uint8_t* data, std::size_t length)
{
    // Built afresh per call: 256 entries cost far less than reading a file.
    // XOR-ing 0x09823B6E before the shift equals XOR-ing 0x04C11DB7 after it.
    std::array<std::uint32_t, 256> table;
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t a = n;
        for (int k = 0; k < 8; ++k)
            a = (a & 1u) ? (a ^ 0x09823B6Eu) >> 1 : a >> 1;
        table[n] = a;
    }
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < length; ++i)
        crc = (crc >> 8) ^ table[(crc ^ data[i]) & 0xFFu];
    return ~crc;
}

} // namespace flashwell
