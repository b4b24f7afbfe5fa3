/*
 * Checks the word-wise areaChecksum and the byte-wise right-shift CRC against fixed check values.
 * It also checks that byte order inside a 4-byte word changes areaChecksum, and that feeding the
 * right-shift CRC in pieces through its update and finish functions matches one run.
 */
#include "base/Crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const std::uint8_t* bytes(const char* s)
{
    return reinterpret_cast<const std::uint8_t*>(s);
}

TEST(AreaChecksum, KnownCheckValues)
{
    struct Case {
        std::vector<std::uint8_t> data;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {{}, 0xFFFFFFFFu},
        {{0, 0, 0, 0}, 0xC704DD7Bu},
        {{'a', 'b', 'c', 'd'}, 0xA62F1C36u},
        // The byte-wise CRC-32/MPEG-2 of "12345678" needs the bytes 1,2,3,4 in
        // feeding order within each word, so they are stored word-reversed.
        {{'4', '3', '2', '1', '8', '7', '6', '5'}, 0x49E3C2FBu},
    };
    // areaChecksum takes a count of 4-byte words, so the byte length is divided by 4; the empty
    // case passes a count of zero.
    for (const Case& c : cases)
        EXPECT_EQ(base::areaChecksum(c.data.data(), c.data.size() / 4), c.expected);
}

TEST(AreaChecksum, WordsAreFedHighByteFirst)
{
    const std::uint8_t dcba[] = {'d', 'c', 'b', 'a'};
    // The same four bytes in reverse must not give the value expected for 'a','b','c','d'.
    EXPECT_NE(base::areaChecksum(dcba, 1), 0xA62F1C36u) << "byte order inside a word matters";
}

TEST(RightShiftCrc, KnownCheckValues)
{
    EXPECT_EQ(base::crc32RightShift(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(base::crc32RightShift(bytes("abc"), 3), 0xFCE58C51u);
    EXPECT_EQ(base::crc32RightShift(bytes("123456789"), 9), 0xFCD74687u);
}

TEST(RightShiftCrc, UpdatingInPiecesEqualsOneRun)
{
    const char* text = "123456789";
    // Starts from state 0 and splits the text after 4 bytes, so the second call carries the state
    // on over the remaining 5.
    std::uint32_t state = base::crc32RightShiftUpdate(0, bytes(text), 4);
    state = base::crc32RightShiftUpdate(state, bytes(text) + 4, 5);
    EXPECT_EQ(base::crc32RightShiftFinish(state), base::crc32RightShift(bytes(text), 9));
}

} // namespace
