/*
 * Reads into a buffer sized from the claimed size, then grows it by doubling up to limit + 1.
 * Filling all limit + 1 bytes proves the file exceeds the limit, whatever its claimed size.
 */
#include "platform/paths/BoundedReadLoop.h"

#include <algorithm>
#include <cstring>

namespace platform {

BoundedRead readBounded(const ReadSome& readSome, std::size_t claimedSize, std::size_t limit,
                        std::span<const std::uint8_t> magic, std::vector<std::uint8_t>& out)
{
    // With claimedSize 10 and limit 100 the buffer starts at 11 bytes. If the file did not grow,
    // the read after the 10th byte returns 0; if it grew, the buffer fills and grows to min(101,
    // 22).
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(claimedSize + 1, limit + 1));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            // A full buffer of limit + 1 bytes means the file holds more than the limit.
            if (done > limit)
                return BoundedRead::TooLarge;
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, 1)));
        }
        const long long n = readSome(bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return BoundedRead::CannotOpen;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        // The magic is checked after every read once enough bytes are in; an empty magic accepts
        // anything.
        if (done >= magic.size() && !magic.empty() && std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
            bytes.resize(done);
            out = std::move(bytes);
            return BoundedRead::OtherKind;
        }
    }
    if (done > limit)
        return BoundedRead::TooLarge;
    bytes.resize(done);
    out = std::move(bytes);
    return BoundedRead::Ok;
}

} // namespace platform
