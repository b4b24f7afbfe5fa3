#pragma once
// The firmware file ("sfu"): the 8-byte magic, a 56-byte header naming the
// target and the version, a whole-file checksum, then the image that goes to
// the bootloader in 1024-byte pages. SfuFile holds one loaded file.
#include "device/DeviceVersion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace flashwell {

constexpr std::size_t kSfuHeaderSize = 56;
constexpr std::size_t kSfuChecksumStart = 12; // the checksum covers offset 12 to the end
constexpr std::size_t kSfuNameSize = 32;
constexpr std::size_t kPageSize = 1024;
// Page indexes travel as 16-bit numbers; a longer image would wrap onto
// page 0 and overwrite the start of the flash.
constexpr std::size_t kMaxPages = 0x10000;
inline constexpr char kSfuMagic[8] = {'K', 'E', 'L', 'B', 'I', 'X', 'F', 'W'};

enum class SfuLoadResult {
    Ok,
    CannotOpen, // missing, unreadable
    BadMagic,
    TooShort, // shorter than the header
    BadChecksum,
    ImageBeyondFile, // the header claims more image than the file holds
    ImageTooLong,    // more pages than a page index can number
    NotARegularFile, // a FIFO, a device, a socket
};

const char* describe(SfuLoadResult result);

class SfuFile {
public:
    // Reads and validates the file at `path`: only a regular file, and never
    // more bytes than the largest image the page index can number. On Ok the header and contents
    // replace the previous ones. On failure they are discarded, unless
    // keepOnFailure is set: then the previously loaded file stays untouched.
    SfuLoadResult load(const std::string& path, bool keepOnFailure = false);

    // Validates a whole file already in memory (same rules as load).
    SfuLoadResult parse(std::vector<std::uint8_t> contents, bool keepOnFailure = false);

    void clear();
    bool loaded() const { return m_loaded; }

    std::uint16_t vendorId() const;
    std::uint16_t productId() const;
    std::string deviceName() const;        // at most 32 characters, even without a terminating zero
    device::DeviceVersion version() const; // 255.255.255 when nothing is loaded
    std::uint32_t imageLength() const;
    const std::uint8_t* image() const { return m_contents.data() + kSfuHeaderSize; }
    const std::array<std::uint8_t, kSfuHeaderSize>& header() const { return m_header; }

private:
    std::array<std::uint8_t, kSfuHeaderSize> m_header{};
    std::vector<std::uint8_t> m_contents;
    bool m_loaded = false;
};

// Everything a new file says; packSfu builds a valid file from it.
struct SfuDescription {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string deviceName; // at most 31 characters, so that a zero ends it
    device::DeviceVersion version{0, 0, 0};
};

std::vector<std::uint8_t> packSfu(const SfuDescription& description, const std::vector<std::uint8_t>& image);

} // namespace flashwell
