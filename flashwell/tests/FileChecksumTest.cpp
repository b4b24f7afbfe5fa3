/*
 * Checks fileChecksum against two fixed values: 0xFCE58C51 for "abc" and 0xFFFFFFFF for no input.
 */
#include "flashwell/FileChecksum.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FileChecksum, GivesTheFormatsCheckValues)
{
    const char* abc = "abc";
    EXPECT_EQ(flashwell::fileChecksum(reinterpret_cast<const std::uint8_t*>(abc), 3), 0xFCE58C51u);
    EXPECT_EQ(flashwell::fileChecksum(nullptr, 0), 0xFFFFFFFFu);
}
