#pragma once
// The two CRCs of the transfer protocol: firmware image and page.
#include <array>
#include <cstddef>
#include <cstdint>

namespace crc {

// Image CRC of a firmware file: right-shifting table built from 0x04C11DB7
// as written (not bit-reversed), start 0, result complemented.
// "123456789" -> FCD74687; no bytes -> FFFFFFFF.
class ImageCrc {
public:
    ImageCrc();
    uint32_t compute(const uint8_t* data, size_t n) const;
    uint32_t update(uint32_t state, const uint8_t* data, size_t n) const;
    static uint32_t finish(uint32_t state) { return ~state; }

private:
    std::array<uint32_t, 256> m_table{};
};

// Page CRC: CRC-32/MPEG-2 over length / 4 little-endian words, each fed
// most significant byte first; start FFFFFFFF, no final complement.
// One zero word -> C704DD7B; "abcd" -> A62F1C36.
uint32_t pageCrc(const uint8_t* page, size_t length);

} // namespace crc
