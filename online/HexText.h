#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace online {

using Bytes = std::vector<uint8_t>;

// Upper-case hex text of the bytes, two characters per byte, no separators.
// The byte count is taken as an unsigned 16-bit number, so at most 65535
// bytes are encoded.
std::string hexEncode(const uint8_t* data, size_t count);
inline std::string hexEncode(const Bytes& bytes)
{
    return hexEncode(bytes.data(), bytes.size());
}

// Decodes pairs of characters from the start (an odd last character is
// ignored). Characters that are not hex digits count as 0; never fails.
// The container is emptied first.
void hexDecode(std::string_view text, Bytes& out);

} // namespace online
