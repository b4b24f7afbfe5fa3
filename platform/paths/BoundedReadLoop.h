#pragma once
// The reading both file backends share: no more than a limit, no further
// than first bytes of another kind, whatever size the file claimed.
#include "platform/paths/BoundedFile.h"

#include <functional>

namespace platform {

// Bytes read into the buffer, 0 at the end, negative on a read error.
using ReadSome = std::function<long long(std::uint8_t* buffer, std::size_t size)>;

// Reads through `readSome` a file that claimed `claimedSize` bytes (checked
// against the limit already), as readBoundedFile describes.
BoundedRead readBounded(const ReadSome& readSome, std::size_t claimedSize, std::size_t limit,
                        std::span<const std::uint8_t> magic, std::vector<std::uint8_t>& out);

} // namespace platform
