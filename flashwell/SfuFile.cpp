/*
 * Reads a firmware file no larger than the page index can number and checks it in turn for the
 * magic, the full header, the checksum and an image length that fits both the file and the page
 * limit. Only a file that passes every check replaces the stored contents and header copy. The
 * accessors read little-endian fields from that header copy, and packSfu builds the same layout,
 * so its output parses as Ok.
 */
#include "flashwell/SfuFile.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"
#include "platform/paths/BoundedFile.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace flashwell {
namespace {

// Byte offsets into the header: 16-bit vendor and product, the name of at most kSfuNameSize bytes,
// three version bytes, a 32-bit image length and the 32-bit checksum at 8.
constexpr std::size_t kVendorOffset = 12;
constexpr std::size_t kProductOffset = 14;
constexpr std::size_t kNameOffset = 16;
constexpr std::size_t kVersionOffset = 49;
constexpr std::size_t kLengthOffset = 52;
constexpr std::size_t kFileChecksumOffset = 8;

// The largest file whose image the page index can still number.
constexpr std::size_t kMaxFileSize = kSfuHeaderSize + kMaxPages * kPageSize;

// A regular file of at most kMaxFileSize bytes, read no further than its
// first bytes when they are not the magic (parse then says what it is not).
SfuLoadResult readBounded(const std::string& path, std::vector<std::uint8_t>& contents)
{
    // The magic is passed so the read can stop after the first bytes of a file that does not start
    // with it.
    const auto magic = std::span(reinterpret_cast<const std::uint8_t*>(kSfuMagic), sizeof kSfuMagic);
    switch (platform::readBoundedFile(path, kMaxFileSize, magic, contents)) {
    case platform::BoundedRead::Ok:
    // OtherKind counts as Ok here, so the short contents reach parse, whose magic test rejects
    // them.
    case platform::BoundedRead::OtherKind:
        return SfuLoadResult::Ok;
    case platform::BoundedRead::NotARegularFile:
        return SfuLoadResult::NotARegularFile;
    case platform::BoundedRead::TooLarge:
        return SfuLoadResult::ImageTooLong;
    // CannotOpen leaves the switch and shares the final return with any value not listed.
    case platform::BoundedRead::CannotOpen:
        break;
    }
    return SfuLoadResult::CannotOpen;
}

} // namespace

const char* describe(SfuLoadResult result)
{
    // Returns fixed texts; a value outside the enum gives "unknown".
    switch (result) {
    case SfuLoadResult::Ok:
        return "valid firmware file";
    case SfuLoadResult::CannotOpen:
        return "cannot be opened";
    case SfuLoadResult::BadMagic:
        return "not a firmware file (wrong magic)";
    case SfuLoadResult::TooShort:
        return "shorter than the 56-byte header";
    case SfuLoadResult::BadChecksum:
        return "file checksum does not match";
    case SfuLoadResult::ImageBeyondFile:
        return "image length runs past the end of the file";
    case SfuLoadResult::ImageTooLong:
        return "image needs more than 65536 pages of 1024 bytes, more than the bootloader can number";
    case SfuLoadResult::NotARegularFile:
        return "not a regular file";
    }
    return "unknown";
}

void SfuFile::clear()
{
    // The header is zeroed, so after a clear the vendor, product and name read as 0 and empty;
    // shrink_to_fit releases the file's memory.
    m_header.fill(0);
    m_contents.clear();
    m_contents.shrink_to_fit();
    m_loaded = false;
}

SfuLoadResult SfuFile::load(const std::string& path, bool keepOnFailure)
{
    std::vector<std::uint8_t> contents;
    const SfuLoadResult read = readBounded(path, contents);
    // With keepOnFailure a failed read keeps the previously loaded file.
    if (read != SfuLoadResult::Ok) {
        if (!keepOnFailure)
            clear();
        return read;
    }
    return parse(std::move(contents), keepOnFailure);
}

SfuLoadResult SfuFile::parse(std::vector<std::uint8_t> contents, bool keepOnFailure)
{
    // The first failing check names the result, so a file with several faults reports only one.
    auto result = [&] {
        // The magic first, so that a file that is not ours is named as such
        // even when it is short.
        if (contents.size() < sizeof kSfuMagic || std::memcmp(contents.data(), kSfuMagic, sizeof kSfuMagic) != 0)
            return SfuLoadResult::BadMagic;
        if (contents.size() < kSfuHeaderSize)
            return SfuLoadResult::TooShort;
        const std::uint8_t* h = contents.data();
        // The checksum covers every byte from kSfuChecksumStart to the end of the file, trailing
        // bytes after the image included.
        if (base::crc32RightShift(h + kSfuChecksumStart, contents.size() - kSfuChecksumStart) !=
            base::readLe32(h + kFileChecksumOffset))
            return SfuLoadResult::BadChecksum;
        // Held as 64 bits so that adding kPageSize - 1 below cannot overflow.
        std::uint64_t length = base::readLe32(h + kLengthOffset);
        // contents.size() is at least kSfuHeaderSize here, so the subtraction cannot wrap.
        if (length > contents.size() - kSfuHeaderSize)
            return SfuLoadResult::ImageBeyondFile;
        // Pages are rounded up: a length one byte past a page multiple needs one page more.
        if ((length + kPageSize - 1) / kPageSize > kMaxPages)
            return SfuLoadResult::ImageTooLong;
        return SfuLoadResult::Ok;
    }();
    // State changes only on success; a failure with keepOnFailure leaves the earlier file in
    // place.
    if (result == SfuLoadResult::Ok) {
        std::memcpy(m_header.data(), contents.data(), kSfuHeaderSize);
        m_contents = std::move(contents);
        m_loaded = true;
    } else if (!keepOnFailure) {
        clear();
    }
    return result;
}

std::uint16_t SfuFile::vendorId() const
{
    return base::readLe16(m_header.data() + kVendorOffset);
}
std::uint16_t SfuFile::productId() const
{
    return base::readLe16(m_header.data() + kProductOffset);
}

std::string SfuFile::deviceName() const
{
    const char* name = reinterpret_cast<const char*>(m_header.data() + kNameOffset);
    // The name ends at its first NUL, or after kSfuNameSize bytes when it has none.
    return std::string(name, strnlen(name, kSfuNameSize));
}

device::DeviceVersion SfuFile::version() const
{
    // Nothing loaded gives a default-constructed version.
    if (!m_loaded)
        return {};
    return {m_header[kVersionOffset], m_header[kVersionOffset + 1], m_header[kVersionOffset + 2]};
}

std::uint32_t SfuFile::imageLength() const
{
    return m_loaded ? base::readLe32(m_header.data() + kLengthOffset) : 0;
}

std::vector<std::uint8_t> packSfu(const SfuDescription& d, const std::vector<std::uint8_t>& image)
{
    // Zero-filled, so header bytes that are not set and the name's padding are 0.
    std::vector<std::uint8_t> file(kSfuHeaderSize + image.size(), 0);
    std::uint8_t* h = file.data();
    std::memcpy(h, kSfuMagic, sizeof kSfuMagic);
    base::writeLe16(h + kVendorOffset, d.vendorId);
    base::writeLe16(h + kProductOffset, d.productId);
    // At most kSfuNameSize - 1 bytes are copied, so the name always ends with a NUL.
    std::memcpy(h + kNameOffset, d.deviceName.data(), std::min(d.deviceName.size(), kSfuNameSize - 1));
    h[kVersionOffset] = d.version.major;
    h[kVersionOffset + 1] = d.version.minor;
    h[kVersionOffset + 2] = d.version.patch;
    base::writeLe32(h + kLengthOffset, static_cast<std::uint32_t>(image.size()));
    std::copy(image.begin(), image.end(), file.begin() + kSfuHeaderSize);
    // Written last, once every byte the checksum covers is in place.
    base::writeLe32(h + kFileChecksumOffset,
                    base::crc32RightShift(h + kSfuChecksumStart, file.size() - kSfuChecksumStart));
    return file;
}

} // namespace flashwell
