/*
 * Checks the position helpers with fixed numbers: decoding with sign extension, encoding that
 * raises negatives to 0, clamping into an area including the exact-edge and too-small cases, and
 * centring by integer halves.
 */
#include "framework/WindowPosition.h"

#include <gtest/gtest.h>

using namespace framework;

namespace {

TEST(WindowPosition, StoredHalvesAreSignedSixteenBitEdges)
{
    EXPECT_EQ(decodePosition(0x001E0064u), (WindowPoint{100, 30}));
    // The low half 0xFFEC sign-extends to -20, while the high half 0x001E gives 30.
    EXPECT_EQ(decodePosition(0x001EFFECu), (WindowPoint{-20, 30}));
    EXPECT_EQ(decodePosition(0xFFF6000Au), (WindowPoint{10, -10}));
}

TEST(WindowPosition, StoringKeepsEdgesAtLeastZero)
{
    EXPECT_EQ(encodePosition({100, 30}), 0x001E0064u);
    EXPECT_EQ(encodePosition({-5, -7}), 0u);
    // A position with both edges at or above 0 survives the round trip unchanged.
    EXPECT_EQ(decodePosition(encodePosition({1279, 583})), (WindowPoint{1279, 583}));
}

TEST(WindowPosition, ClampingIntoTheUsableArea)
{
    const toolkit::CCRect screen{0, 0, 1920, 1080};
    struct Case {
        WindowPoint stored, placed;
    } cases[] = {
        {{-20, 30}, {0, 30}},               // before the left edge
        {{100, -3}, {100, 0}},              // above the top
        {{1500, 30}, {1920 - 640 - 1, 30}}, // reaching past the right edge
        {{1280, 30}, {1279, 30}},           // ending exactly on the edge counts as past it
        {{1279, 30}, {1279, 30}},           // one pixel inside stays
        {{30, 900}, {30, 1080 - 440 - 1}},
        {{200, 100}, {200, 100}},
    };
    // For the case (1280, 30): 1280 + 640 = 1920 is not below the length, so the offset becomes
    // 1920 - 640 - 1 = 1279.
    for (const Case& c : cases)
        EXPECT_EQ(clampIntoArea(c.stored, 640, 440, screen), c.placed) << c.stored.x << "," << c.stored.y;
}

TEST(WindowPosition, AreaSmallerThanTheWindowPinsItToTheStart)
{
    // 600 - 640 - 1 is negative, so both offsets become 0 and the window is pinned to the area's
    // start.
    EXPECT_EQ(clampIntoArea({300, 300}, 640, 440, {0, 0, 600, 400}), (WindowPoint{0, 0}));
}

TEST(WindowPosition, UsableAreaWithAnOffsetKeepsPanelsFree)
{
    // A panel of 48 pixels on the left and 32 at the top.
    const toolkit::CCRect area{48, 32, 1920, 1080};
    EXPECT_EQ(clampIntoArea({10, 10}, 640, 440, area), (WindowPoint{48, 32}));
    // Width is 1920 - 48 = 1872. The offset 1852 plus 640 reaches past that, so the offset becomes
    // 1872 - 640 - 1 = 1231, and 48 + 1231 = 1279.
    EXPECT_EQ(clampIntoArea({1900, 10}, 640, 440, area), (WindowPoint{1920 - 640 - 1, 32}));
}

TEST(WindowPosition, CentredWithIntegerHalves)
{
    // (1921 - 640) / 2 = 640 and (1081 - 440) / 2 = 320, with the halves rounded down.
    EXPECT_EQ(centredOn({0, 0, 1921, 1081}, 640, 440), (WindowPoint{640, 320}));
    EXPECT_EQ(centredOn({1920, 0, 3840, 1080}, 640, 440), (WindowPoint{1920 + 640, 320}));
}

} // namespace
