/*
 * Checks that elapsedMs gives the forward difference of two 32-bit millisecond readings, even
 * across the wrap, and that monotonicMs moves forward during a sleep.
 */
#include "base/MonotonicClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace base;

TEST(MonotonicClock, DifferencesSurviveTheWrap)
{
    // From 0xFFFFFF00 it is 0x100 up to the wrap and 0x100 after it, so 0x200 in all.
    EXPECT_EQ(elapsedMs(0xFFFFFF00u, 0x00000100u), 0x200u);
    EXPECT_EQ(elapsedMs(100, 2100), 2000u);
}

TEST(MonotonicClock, Advances)
{
    std::uint32_t start = monotonicMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::uint32_t waited = elapsedMs(start, monotonicMs());
    EXPECT_GE(waited, 19u);
    EXPECT_LT(waited, 5000u);
}
