/*
 * Converts bytes to and from upper-case hex text with tables built at compile time; decoding ORs a
 * pre-shifted high-digit entry with a low-digit entry for each pair, so no character is ever
 * rejected.
 */
#include "online/HexText.h"

#include <array>

namespace online {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

// Value of every byte when read as a hex digit; 0 for anything else.
constexpr std::array<uint8_t, 256> makeNibbleTable()
{
    // Zero-initialised, so every entry not set below, including every byte above 127, reads as
    // digit value 0.
    std::array<uint8_t, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = static_cast<uint8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        table[c] = static_cast<uint8_t>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        table[c] = static_cast<uint8_t>(c - 'A' + 10);
    return table;
}
constexpr std::array<uint8_t, 256> kNibble = makeNibbleTable();

// The high-nibble table is pre-shifted so a byte is one OR of two loads.
constexpr std::array<uint8_t, 256> makeHighTable()
{
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<uint8_t>(kNibble[c] << 4);
    return table;
}
constexpr std::array<uint8_t, 256> kHigh = makeHighTable();

} // namespace

std::string hexEncode(const uint8_t* data, size_t count)
{
    const uint16_t n = static_cast<uint16_t>(count);
    // Sized once at two characters per byte, so the loop writes by index without appending.
    std::string text(static_cast<size_t>(n) * 2, '\0');
    for (size_t i = 0; i < n; ++i) {
        text[2 * i] = kDigits[data[i] >> 4];
        text[2 * i + 1] = kDigits[data[i] & 0x0F];
    }
    return text;
}

void hexDecode(std::string_view text, Bytes& out)
{
    const size_t pairs = text.size() / 2;
    out.clear();
    out.resize(pairs);
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    uint8_t* dst = out.data();
    size_t i = 0;
    // Four bytes per step; with 6 pairs, one step fills bytes 0 to 3 and the tail loop fills bytes
    // 4 and 5.
    for (; i + 4 <= pairs; i += 4) {
        // For "A1": kHigh['A'] is 0xA0 and kNibble['1'] is 1, so the byte is 0xA1.
        dst[i] = kHigh[in[2 * i]] | kNibble[in[2 * i + 1]];
        dst[i + 1] = kHigh[in[2 * i + 2]] | kNibble[in[2 * i + 3]];
        dst[i + 2] = kHigh[in[2 * i + 4]] | kNibble[in[2 * i + 5]];
        dst[i + 3] = kHigh[in[2 * i + 6]] | kNibble[in[2 * i + 7]];
    }
    for (; i < pairs; ++i)
        dst[i] = kHigh[in[2 * i]] | kNibble[in[2 * i + 1]];
}

} // namespace online
