/*
 * Builds two 256-entry tables from the polynomial 0x04C11DB7. A left-shifting one is made at
 * compile time for page checksums, and a right-shifting one is made per ImageCrc for image
 * checksums, whose update can be chained over several buffers before finish.
 */
#include "tempolor/protocol/Crc.h"

namespace crc {
namespace {
constexpr std::array<uint32_t, 256> makeMpeg2Table()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int k = 0; k < 8; ++k)
            c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : (c << 1);
        t[i] = c;
    }
    return t;
}
// Held as a constant table (computed at compile time).
constexpr std::array<uint32_t, 256> kMpeg2 = makeMpeg2Table();
// Byte 0x01 starts as 0x01000000 and reaches the top bit after seven shifts, so the eighth shift
// leaves the polynomial alone.
static_assert(kMpeg2[1] == 0x04C11DB7u);
} // namespace

ImageCrc::ImageCrc()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0x04C11DB7u ^ (c >> 1) : (c >> 1);
        m_table[i] = c;
    }
}

uint32_t ImageCrc::update(uint32_t crc, const uint8_t* data, size_t n) const
{
    for (size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ m_table[(crc ^ data[i]) & 0xFF];
    return crc;
}

uint32_t ImageCrc::compute(const uint8_t* data, size_t n) const
{
    return finish(update(0, data, n));
}

uint32_t pageCrc(const uint8_t* page, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    // Bytes past the last whole word are not covered: a length of 6 checks one word.
    const size_t words = length / 4;
    for (size_t w = 0; w < words; ++w) {
        const uint8_t* p = page + 4 * w;
        for (int k = 3; k >= 0; --k)
            crc = (crc << 8) ^ kMpeg2[((crc >> 24) ^ p[k]) & 0xFF];
    }
    return crc;
}

} // namespace crc
