#pragma once
// The three stored images of the pedal's memory areas: the configuration
// image (areas 0-1), the user-settings store (areas 2-3, a two-bank journal
// of checksummed records) and the tempo-map image (areas 4-7). Pure
// functions, no I/O.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace device {

constexpr std::size_t kAreaBytes = 1024;
constexpr std::size_t kConfigurationImageBytes = 2048;
constexpr std::size_t kUserSettingsImageBytes = 2048;
constexpr std::size_t kTempoMapImageBytes = 4096;

// The largest configuration that fits: bytes 2040-2043 stay 0xFF and
// 2044-2047 carry the checksum of bytes 0-2039, so at most 2039 data bytes.
constexpr std::size_t kMaxConfigurationBytes = 2039;
constexpr std::size_t kMaxTempoMapBytes = 4095;

using ConfigurationImage = std::array<std::uint8_t, kConfigurationImageBytes>;
using TempoMapImage4k = std::array<std::uint8_t, kTempoMapImageBytes>;

// Data, 0xFF padding and the checksum of the first 2040 bytes at 2044.
// False (image untouched) when the data is too large.
bool buildConfigurationImage(std::span<const std::uint8_t> data, ConfigurationImage& image);

// The configuration's own length from its header (bytes 12-13, or bytes
// 8-9 plus 4 x (byte 10 + 1) when that is 0 or over 2040).
std::uint16_t configurationLength(const std::uint8_t* image);

// The configuration held by a 2048-byte image read from the pedal; empty
// when the header names more than 2040 bytes.
std::vector<std::uint8_t> configurationFromImage(const std::uint8_t* image);

// The current settings record of a 2048-byte user-settings image (bank 0,
// bank 1); empty when no bank holds a valid record.
std::vector<std::uint8_t> userSettingsFromImage(const std::uint8_t* image);

// Data padded with 0xFF to 4096 bytes; false when too large.
bool buildTempoMapImage(std::span<const std::uint8_t> data, TempoMapImage4k& image);

} // namespace device
