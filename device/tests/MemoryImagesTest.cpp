/*
 * Tests the functions that build and read device memory images: configuration images, user
 * settings and tempo map images. A configuration image holds its data, 0xFF padding up to byte
 * 2044 and a 32-bit checksum in its last four bytes. A settings image has two banks, at 0 and
 * 1024. Each bank starts with a 32-bit counter followed by a chain of records. putRecord lays
 * records down as the reader expects them, so the tests can check which bank is chosen, where the
 * scan stops and where a record may end.
 */
#include "device/MemoryImages.h"
#include "base/ByteOrder.h"
#include "base/Crc32.h"

#include <gtest/gtest.h>

#include <vector>

using namespace device;

namespace {

using Image = std::array<std::uint8_t, 2048>;

// Writes one settings record at `at`; returns where the next one starts.
std::size_t putRecord(Image& image, std::size_t at, const std::vector<std::uint8_t>& data, bool goodChecksum = true)
{
    // Record layout: a 4-byte checksum at `at`, a 16-bit tag at at+4, a 16-bit data length at
    // at+6, and the data from at+8.
    base::writeLe16(&image[at + 4], 0x2ECD);
    base::writeLe16(&image[at + 6], static_cast<std::uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), image.begin() + static_cast<long>(at + 8));
    // The checksum counts 4-byte words from the tag onward. For 5 data bytes that is (5+4)/4 = 2
    // words, bytes at+4 to at+11.
    std::uint32_t sum = base::areaChecksum(&image[at + 4], (data.size() + 4) / 4);
    // Flipping the low bit gives a record whose stored checksum does not match, for the scan-stop
    // test.
    base::writeLe32(&image[at], goodChecksum ? sum : sum ^ 1);
    // The next record follows the data directly, with no alignment.
    return at + 8 + data.size();
}

Image emptySettings()
{
    Image image;
    // Starting from all 0xFF means every byte a test does not write reads as 0xFF.
    image.fill(0xFF);
    return image;
}

} // namespace

TEST(ConfigurationImage, LayoutDataPaddingAndChecksum)
{
    std::vector<std::uint8_t> data{1, 2, 3, 4, 5};
    ConfigurationImage image;
    ASSERT_TRUE(buildConfigurationImage(data, image));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), image.begin()));
    // The data fills bytes 0 to 4, and the padding runs up to byte 2043, just before the checksum.
    for (std::size_t i = 5; i < 2044; ++i)
        ASSERT_EQ(image[i], 0xFF) << i;
    // The stored checksum is little-endian.
    std::uint32_t stored = image[2044] | image[2045] << 8 | image[2046] << 16 | std::uint32_t(image[2047]) << 24;
    // It covers the first 2040 bytes, which are 510 four-byte words.
    EXPECT_EQ(stored, base::areaChecksum(image.data(), 510));
}

TEST(ConfigurationImage, SizeLimit)
{
    ConfigurationImage image;
    image.fill(0x11);
    // 2039 data bytes is the most accepted, so at least one padding byte stays before the
    // checksum.
    EXPECT_TRUE(buildConfigurationImage(std::vector<std::uint8_t>(2039, 0xAB), image));
    EXPECT_EQ(image[2038], 0xAB);
    EXPECT_EQ(image[2039], 0xFF);
    image.fill(0x11);
    EXPECT_FALSE(buildConfigurationImage(std::vector<std::uint8_t>(2040, 0xAB), image));
    // The image was pre-filled with 0x11, so any write by the refused build would show here.
    EXPECT_EQ(image[0], 0x11) << "a refused configuration leaves the image untouched";
}

// The length is taken from the 16-bit value at byte 12 when that value is 1 to 2040; otherwise it
// is taken from bytes 8 to 10. Every fallback case here equals at8 + 4 × at10 + 4, modulo 65536:
// 16+12+4 = 32, 2000+80+4 = 2084, and 0xFFFC+4 wraps to 0.
TEST(ConfigurationImage, LengthFromHeader)
{
    struct Case {
        std::uint16_t at12;
        std::uint16_t at8;
        std::uint8_t at10;
        std::uint16_t expected;
    } cases[] = {
        {100, 0, 0, 100},      {2040, 7, 7, 2040}, {0, 0x0010, 3, 32}, // from bytes 8-10
        {2041, 0x0010, 3, 32},                                         // over 2040: fall back too
        {0, 0xFFFC, 0, 0},                                             // 16-bit arithmetic wraps
        {0, 2000, 20, 2084},                                           // falls back to a value that is still too large
    };
    for (const auto& c : cases) {
        Image image{};
        base::writeLe16(&image[12], c.at12);
        base::writeLe16(&image[8], c.at8);
        image[10] = c.at10;
        EXPECT_EQ(configurationLength(image.data()), c.expected) << c.at12 << " " << c.at8;
        // A length over 2040 makes configurationFromImage return no data, as in the 2084 case.
        EXPECT_EQ(configurationFromImage(image.data()).size(), c.expected <= 2040 ? c.expected : 0u);
    }
}

// Each bank's 32-bit counter decides between the banks. The higher counter wins, equal counters
// pick bank 0, and a counter of 0 or above 0xFFFFFF rules a bank out.
TEST(UserSettings, NewerBankWinsAndEqualCountersPreferBankZero)
{
    struct Case {
        std::uint32_t counter0, counter1;
        std::uint8_t expected; // first data byte, 0 for none
    } cases[] = {
        {5, 7, 0xB1},         {7, 5, 0xA0}, {6, 6, 0xA0}, {0, 7, 0xB1}, // counter 0 disqualifies bank 0
        {5, 0x1000000, 0xA0},                                           // too large disqualifies bank 1
        {0xFFFFFF, 1, 0xA0},                                            // the largest valid counter
        {0, 0xFFFFFFFF, 0},                                             // neither bank qualifies
    };
    for (const auto& c : cases) {
        Image image = emptySettings();
        base::writeLe32(&image[0], c.counter0);
        putRecord(image, 4, {0xA0, 0xA1});
        base::writeLe32(&image[1024], c.counter1);
        std::size_t next = putRecord(image, 1028, {0xB0});
        // Bank 1 holds two good records; an expected 0xB1 shows that the later record is the one
        // returned.
        putRecord(image, next, {0xB1, 0xB2, 0xB3}); // the bank's last record counts
        auto settings = userSettingsFromImage(image.data());
        if (c.expected == 0) {
            EXPECT_TRUE(settings.empty());
        } else {
            ASSERT_FALSE(settings.empty()) << c.counter0 << "/" << c.counter1;
            EXPECT_EQ(settings[0], c.expected) << c.counter0 << "/" << c.counter1;
        }
    }
}

// The second record's bad checksum ends the scan, so the good third record is never reached and
// the first record's data is returned.
TEST(UserSettings, ScanStopsAtFirstBadRecord)
{
    Image image = emptySettings();
    base::writeLe32(&image[0], 3);
    std::size_t next = putRecord(image, 4, {1, 2, 3, 4});
    next = putRecord(image, next, {5, 6}, /*goodChecksum=*/false);
    putRecord(image, next, {7, 8, 9});
    EXPECT_EQ(userSettingsFromImage(image.data()), (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(UserSettings, RecordLimits)
{
    {
        // A record of length 0 is valid but gives no settings.
        Image image = emptySettings();
        base::writeLe32(&image[0], 1);
        putRecord(image, 4, {});
        EXPECT_TRUE(userSettingsFromImage(image.data()).empty());
    }
    {
        // 1012 bytes is the largest record.
        Image image = emptySettings();
        base::writeLe32(&image[0], 1);
        // 1012 = 1024 − 4 counter bytes − 8 header bytes, so this record fills bank 0 exactly.
        putRecord(image, 4, std::vector<std::uint8_t>(1012, 0x42));
        EXPECT_EQ(userSettingsFromImage(image.data()).size(), 1012u);
    }
    {
        // In bank 1 a record must end before the image's last byte:
        // s + 8 + n <= 2047.
        Image image = emptySettings();
        base::writeLe32(&image[1024], 1);
        // 1028 + 8 + 1012 = 2048.
        putRecord(image, 1028, std::vector<std::uint8_t>(1012, 0x42)); // s + 8 + n = 2048: refused
        EXPECT_TRUE(userSettingsFromImage(image.data()).empty());
        image = emptySettings();
        base::writeLe32(&image[1024], 1);
        // 1028 + 8 + 1011 = 2047.
        putRecord(image, 1028, std::vector<std::uint8_t>(1011, 0x42)); // 2047: accepted
        EXPECT_EQ(userSettingsFromImage(image.data()).size(), 1011u);
    }
    {
        // A record header that would reach past the image is never read.
        Image image = emptySettings();
        base::writeLe32(&image[1024], 1);
        std::size_t next = putRecord(image, 1028, std::vector<std::uint8_t>(1004, 0x42)); // next at 2040
        EXPECT_EQ(next, 2040u);
        // The tag is placed where a header at 2040 would carry it; the result still holds only the
        // first record.
        base::writeLe16(&image[2044], 0x2ECD);
        EXPECT_EQ(userSettingsFromImage(image.data()).size(), 1004u);
    }
}

TEST(TempoMapImage, PaddingAndLimit)
{
    TempoMapImage4k image;
    // A tempo map may hold up to 4095 bytes, leaving the last byte as 0xFF padding; 4096 bytes are
    // refused.
    ASSERT_TRUE(buildTempoMapImage(std::vector<std::uint8_t>(4095, 0x12), image));
    EXPECT_EQ(image[4094], 0x12);
    EXPECT_EQ(image[4095], 0xFF);
    EXPECT_FALSE(buildTempoMapImage(std::vector<std::uint8_t>(4096, 0x12), image));
}
