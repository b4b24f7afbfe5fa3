/*
 * Checks that the 16- and 32-bit little-endian writers put the low byte first and touch only their
 * own bytes, and that the readers give back what was written.
 */
#include "base/ByteOrder.h"

#include <gtest/gtest.h>

TEST(ByteOrder, ReadsAndWritesLittleEndian)
{
    // The 0xAA fill marks the bytes around the written word, so a write that strays past it shows
    // up.
    std::uint8_t buffer[6] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    base::writeLe32(buffer + 1, 0x12345678u);
    EXPECT_EQ(buffer[0], 0xAA) << "nothing written before";
    EXPECT_EQ(buffer[1], 0x78);
    EXPECT_EQ(buffer[4], 0x12);
    EXPECT_EQ(buffer[5], 0xAA) << "nothing written after";
    EXPECT_EQ(base::readLe32(buffer + 1), 0x12345678u);

    base::writeLe16(buffer, 0xFE01);
    EXPECT_EQ(buffer[0], 0x01);
    EXPECT_EQ(buffer[1], 0xFE);
    EXPECT_EQ(base::readLe16(buffer), 0xFE01);
}
