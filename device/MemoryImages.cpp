/*
 * Builds the images written to the pedal's memory areas and recovers data from images read back.
 * Configuration and tempo-map images are the data padded with 0xFF, the configuration with a
 * checksum in its last four bytes. The user-settings image is two banks, each a 32-bit generation
 * followed by a chain of records (checksum, marker, length, data); userSettingsFromImage takes the
 * last record of each bank's valid chain and keeps the bank with the higher generation.
 */
#include "device/MemoryImages.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"

#include <algorithm>
#include <optional>

namespace device {

namespace {

constexpr std::uint16_t kRecordMarker = 0x2ECD;
constexpr std::uint16_t kMaxRecordData = 1012;

struct Record {
    std::size_t start;
    std::uint16_t length;
};

// The last record of an unbroken run of valid records in one bank.
std::optional<Record> bankCandidate(const std::uint8_t* image, std::size_t bankStart)
{
    std::optional<Record> candidate;
    std::size_t bankEnd = bankStart + kAreaBytes;
    // Records start after the 4-byte generation; each has 8 header bytes (checksum at s, marker at
    // s+4, length at s+6) and then n data bytes.
    for (std::size_t s = bankStart + 4; s < bankEnd;) {
        // The record header must lie inside the image before it can be read.
        if (s + 8 > kUserSettingsImageBytes)
            break;
        std::uint16_t n = base::readLe16(image + s + 6);
        // Measured against the whole image, with its last byte excluded, as
        // the firmware does: a record may run from bank 0 into bank 1.
        bool accepted = s + 8 + n <= 2047 && base::readLe16(image + s + 4) == kRecordMarker && n <= kMaxRecordData &&
                        base::areaChecksum(image + s + 4, (n + 4u) / 4u) == base::readLe32(image + s);
        if (!accepted)
            break;
        candidate = Record{s, n};
        s += 8 + n;
    }
    return candidate;
}

bool generationIsValid(std::uint32_t generation)
{
    // Zero and anything above 24 bits are refused, so a bank reading 0xFFFFFFFF is skipped.
    return generation >= 1 && generation <= 0xFFFFFF;
}

} // namespace

bool buildConfigurationImage(std::span<const std::uint8_t> data, ConfigurationImage& image)
{
    if (data.size() > kMaxConfigurationBytes)
        return false;
    image.fill(0xFF);
    std::copy(data.begin(), data.end(), image.begin());
    // 510 words are bytes 0-2039; the sum goes to bytes 2044-2047 low byte first.
    std::uint32_t sum = base::areaChecksum(image.data(), 510);
    for (int i = 0; i < 4; ++i)
        image[2044 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
    return true;
}

std::uint16_t configurationLength(const std::uint8_t* image)
{
    std::uint16_t length = base::readLe16(image + 12);
    if (length == 0 || length > 2040)
        length = static_cast<std::uint16_t>(base::readLe16(image + 8) + 4u * (image[10] + 1u));
    return length;
}

std::vector<std::uint8_t> configurationFromImage(const std::uint8_t* image)
{
    std::uint16_t length = configurationLength(image);
    if (length > 2040)
        return {};
    return std::vector<std::uint8_t>(image, image + length);
}

std::vector<std::uint8_t> userSettingsFromImage(const std::uint8_t* image)
{
    std::optional<Record> chosen;
    std::uint32_t chosenGeneration = 0;
    for (std::size_t bank = 0; bank < 2; ++bank) {
        std::size_t start = bank * kAreaBytes;
        std::uint32_t generation = base::readLe32(image + start);
        if (!generationIsValid(generation))
            continue;
        auto candidate = bankCandidate(image, start);
        // The comparison is strict, so equal generations keep bank 0's record.
        if (candidate && (!chosen || generation > chosenGeneration)) {
            chosen = candidate;
            chosenGeneration = generation;
        }
    }
    if (!chosen || chosen->length == 0)
        return {};
    const std::uint8_t* data = image + chosen->start + 8;
    return std::vector<std::uint8_t>(data, data + chosen->length);
}

bool buildTempoMapImage(std::span<const std::uint8_t> data, TempoMapImage4k& image)
{
    if (data.size() > kMaxTempoMapBytes)
        return false;
    image.fill(0xFF);
    std::copy(data.begin(), data.end(), image.begin());
    return true;
}

} // namespace device
