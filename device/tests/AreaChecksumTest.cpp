#include "device/AreaChecksum.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AreaChecksum, KnownCheckValues)
{
    const std::uint8_t abcd[] = {0x61, 0x62, 0x63, 0x64};
    EXPECT_EQ(areaChecksum(abcd, 1), 0xA62F1C36u);
    const std::uint8_t zero[] = {0, 0, 0, 0};
    EXPECT_EQ(areaChecksum(zero, 1), 0xC704DD7Bu);
    EXPECT_EQ(areaChecksum(nullptr, 0), 0xFFFFFFFFu);
}

TEST(AreaChecksum, WordsAreFedHighByteFirst)
{
    // "dcba" fed byte by byte equals the word 0x64636261 read little-endian
    // from "abcd": swapping the bytes inside the word must change the sum.
    const std::uint8_t dcba[] = {0x64, 0x63, 0x62, 0x61};
    EXPECT_NE(areaChecksum(dcba, 1), 0xA62F1C36u);
    // The byte-wise CRC-32/MPEG-2 of "12345678" needs byte order
    // 1,2,3,4 within each word as fed: store it word-reversed.
    const std::uint8_t check[] = {'4', '3', '2', '1', '8', '7', '6', '5'};
    EXPECT_EQ(areaChecksum(check, 2), 0x49E3C2FBu) << "CRC-32/MPEG-2 of 12345678";
}
