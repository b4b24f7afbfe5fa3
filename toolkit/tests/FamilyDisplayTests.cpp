// Indicators, bar graphs, LED arrays and the splash screen.
#include "toolkit/CCIndicators.h"
#include "toolkit/CCSplashScreen.h"
#include "toolkit/tests/FamilyFixture.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

using testing::FamilyFixture;

TEST_F(FamilyFixture, IndicatorShowsTheFrameOfItsValueAndTakesNoInput)
{
    // Three 30 x 30 frames give a 30 pixel square from 20, 20.
    auto* lamp = Add(new CCIndicator(220, {20, 20}, 206, 3));
    EXPECT_EQ(lamp->rect, (CCRect{20, 20, 50, 50}));
    for (int32_t v : {0, 2, 1, 5}) {
        lamp->SetValueIfChanged(static_cast<float>(v), false);
        // A value past the last frame index, such as 5, shows the last frame, 2.
        EXPECT_EQ(FrameAt(35, 35), std::min(v, 2)) << "value " << v;
    }
    // Press answers false: the indicator does not take the press.
    EXPECT_FALSE(testing::Press(*f.manager, 35, 35));
}

TEST_F(FamilyFixture, BargraphCoversTheValuesShareFromTheLeftOrTheBottom)
{
    // Empty pictures blue, full pictures red; 100 x 10 and 10 x 100.
    f.loader.Put(410, 1, testing::FlatFrames(100, 10, 1));
    // Each single-frame strip is all blue, colour 0; the full copies below are recoloured red,
    // colour 2.
    f.loader.Put(412, 1, testing::FlatFrames(10, 100, 1));
    CCDecodedImage wideFull = testing::FlatFrames(100, 10, 1), tallFull = testing::FlatFrames(10, 100, 1);
    for (uint32_t& p : wideFull.pixels)
        p = testing::kFrameColour[2];
    for (uint32_t& p : tallFull.pixels)
        p = testing::kFrameColour[2];
    f.loader.Put(411, 1, wideFull);
    f.loader.Put(413, 1, tallFull);
    // The range -50 to 50 spans 100 pixels, so value v fills v + 50: 25 fills 75, and 80 is held
    // at 100.
    auto* wide = Add(new CCBargraph(230, {10, 5}, 410, 411, CCBargraph::kHorizontal, -50, 50));
    // The column's range is 0 to 200, so feeding (v + 50) * 2 gives the same filled length: v = 25
    // gives 150, which fills 75.
    auto* tall = Add(new CCBargraph(231, {200, 5}, 412, 413, CCBargraph::kVertical, 0, 200));
    EXPECT_EQ(wide->rect, (CCRect{10, 5, 110, 15}));
    struct Case {
        int32_t value;
        int32_t filled;
    } cases[] = {{-50, 0}, {0, 50}, {25, 75}, {50, 100}, {80, 100}};
    for (const Case& c : cases) {
        wide->SetValueIfChanged(static_cast<float>(c.value), false);
        tall->SetValueIfChanged(static_cast<float>(c.value + 50) * 2, false);
        EXPECT_EQ(wide->FilledLength(), c.filled) << "value " << c.value;
        EXPECT_EQ(tall->FilledLength(), c.filled) << "value " << c.value;
        // Only partial fills have a boundary to check.
        if (c.filled > 0 && c.filled < 100) {
            EXPECT_EQ(FrameAt(10 + c.filled - 1, 10), 2) << "full up to the value";
            EXPECT_EQ(FrameAt(10 + c.filled, 10), 0) << "empty after it";
            // The column runs from y 5 to 105; filling 75 makes y 30 red and y 29 still blue.
            EXPECT_EQ(FrameAt(205, 5 + 100 - c.filled), 2) << "a column fills from the bottom";
            EXPECT_EQ(FrameAt(205, 5 + 100 - c.filled - 1), 0);
        }
    }
}

TEST_F(FamilyFixture, LedArrayLightsAsManyAsItsValueFromTheStart)
{
    // Five 10 x 10 LEDs 14 apart span 4 * 14 + 10 = 66 pixels; the column's four, 12 apart, span 3
    // * 12 + 10 = 46.
    auto* row = Add(new CCLedArray(240, {10, 10}, 5000, 5, 14, CCLedArray::kHorizontal));
    auto* column = Add(new CCLedArray(241, {200, 10}, 5000, 4, 12, CCLedArray::kVertical));
    EXPECT_EQ(row->rect, (CCRect{10, 10, 76, 20}));
    EXPECT_EQ(column->rect, (CCRect{200, 10, 210, 56}));
    struct Case {
        int32_t value;
        int litInRow;
    } cases[] = {{0, 0}, {3, 3}, {5, 5}, {9, 5}};
    for (const Case& c : cases) {
        row->SetValueIfChanged(static_cast<float>(c.value), false);
        column->SetValueIfChanged(static_cast<float>(c.value), false);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(FrameAt(15 + i * 14, 15), i < c.litInRow ? 0 : 1) << "value " << c.value << " LED " << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(FrameAt(205, 51 - i * 12), i < c.value ? 0 : 1) << "column LED " << i << " from the bottom";
    }
}

TEST_F(FamilyFixture, SplashScreenShowsItselfCentredAsTheModalPanelAndAnyClickClosesIt)
{
    // A 100 x 60 splash centred in 240 x 120 starts at (240 - 100) / 2 = 70 and (120 - 60) / 2 =
    // 30.
    f.loader.Put(420, 1, testing::SolidImage(100, 60, 0xFF808080u));
    struct Case {
        int x, y;
    } clicks[] = {{120, 60}, {5, 5}}; // inside, outside
    for (const Case& c : clicks) {
        auto* splash = new CCSplashScreen(420);
        splash->Show(*f.manager);
        ASSERT_EQ(f.manager->modal, splash);
        EXPECT_EQ(splash->rect, (CCRect{70, 30, 170, 90})) << "centred in the 240 x 120 window";
        // Grey, colour 3, is the splash image.
        EXPECT_EQ(FrameAt(120, 60), 3) << "drawn over the page";
        testing::Click(*f.manager, c.x, c.y);
        EXPECT_EQ(f.manager->modal, nullptr) << "click at " << c.x << ", " << c.y;
    }
}

} // namespace
} // namespace toolkit
