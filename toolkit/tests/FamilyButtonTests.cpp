// The rest of the button family: simple, flashing and pulse buttons, radio
// groups and the button menu, driven with real toolkit messages.
#include "toolkit/CCControlTimer.h"
#include "toolkit/CCMenus.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCPulseButton.h"
#include "toolkit/CCRadioButton.h"
#include "toolkit/CCSimpleButtons.h"
#include "toolkit/tests/FamilyFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

using testing::Changes;
using testing::FamilyFixture;

// ---- simple button -----------------------------------------------------------

TEST_F(FamilyFixture, SimpleButtonShowsFrameOneForOnAndTintsUnderThePointer)
{
    // Strip 5000 holds two 10 x 10 frames, so the rect is 10 pixels square from 20, 20; the last
    // argument is a red tint.
    auto* b = Add(new CSimpleButton(150, {20, 20}, 5000, kModeToggle, 0, {255, 0, 0, 255}));
    EXPECT_EQ(b->rect, (CCRect{20, 20, 30, 30}));
    // Frame colours are indexed as in kFrameColour: 0 is blue, 1 is green.
    EXPECT_EQ(FrameAt(25, 25), 0) << "off: frame 0";
    ASSERT_TRUE(testing::Click(*f.manager, 25, 25));
    // Each change is an (id, value) pair reported to the page.
    EXPECT_EQ(page->Changes(), (Changes{{150, 1}}));
    // The pointer moves off the button so that no hover tint changes the colour being read.
    testing::Move(*f.manager, 200, 100);
    EXPECT_EQ(FrameAt(25, 25), 1) << "on: frame 1";
    // Under the pointer the green frame is drawn in the red tint: black.
    testing::Move(*f.manager, 25, 25);
    EXPECT_EQ(b->hover, 1);
    f.manager->RedrawAll();
    EXPECT_EQ(f.Pixel(25, 25), 0xFF000000u);
    testing::Move(*f.manager, 200, 100);
    EXPECT_EQ(FrameAt(25, 25), 1) << "the tint goes with the pointer";
}

// ---- flashing button ---------------------------------------------------------

TEST_F(FamilyFixture, FlashingButtonAlternatesLitAndDarkWhileOn)
{
    // Strip 206 holds three 30 x 30 frames; an off button shows frame 1 and 300 is the flash
    // interval in ms.
    auto* b = Add(new CCFlashingOnOffButton(151, {20, 20}, 206, kModeToggle, 0, 300));
    EXPECT_TRUE(f.window.timerStarts.empty()) << "an off button does not flash";
    EXPECT_EQ(FrameAt(30, 30), 1);

    ASSERT_TRUE(testing::Press(*f.manager, 30, 30));
    EXPECT_EQ(FrameAt(30, 30), 2) << "pressed";
    testing::Release(*f.manager, 30, 30);
    EXPECT_EQ(page->Changes(), (Changes{{151, 1}}));
    // Switching on starts the button's own timer at 300 ms, with an id drawn from the range for
    // control timers.
    ASSERT_TRUE(TimerStarted(b->TimerId(), 300));
    EXPECT_GE(b->TimerId(), kFirstControlTimerId);

    // While on, each tick swaps the frame, starting lit on frame 0.
    const int expected[] = {0, 1, 0, 1};
    for (int frame : expected) {
        EXPECT_EQ(FrameAt(30, 30), frame);
        EXPECT_TRUE(Tick(b->TimerId()));
    }
    // Another control's tick does not drive it.
    auto* other = Add(new CCFlashingOnOffButton(152, {80, 20}, 206, kModeToggle, 1));
    EXPECT_NE(other->TimerId(), b->TimerId());
    const uint8_t before = b->flashOn;
    Tick(other->TimerId());
    EXPECT_EQ(b->flashOn, before);

    // A second click switches off, stops the timer and leaves the dark frame 1.
    ASSERT_TRUE(testing::Click(*f.manager, 30, 30));
    EXPECT_TRUE(TimerStopped(b->TimerId()));
    EXPECT_EQ(FrameAt(30, 30), 1) << "off: dark";
}

TEST_F(FamilyFixture, FlashingButtonTakesAParameterValueWithoutRedrawing)
{
    auto* b = Add(new CCFlashingOnOffButton(151, {20, 20}, 206, kModeToggle));
    f.window.presents.clear();
    // A parameter-value message addressed to id 151, carrying 1.0.
    CCMsg param(kMsgParamValue, 151);
    param.value = 1.0f;
    f.manager->Dispatch(param);
    EXPECT_EQ(b->value, 1);
    EXPECT_TRUE(f.window.presents.empty()) << "no redraw for a parameter value";
    EXPECT_TRUE(page->Changes().empty()) << "and no report";
    // Without a given interval, the timer starts at the default flash time.
    EXPECT_TRUE(TimerStarted(b->TimerId(), CCFlashingOnOffButton::kDefaultFlashMs));
    Tick(b->TimerId());
    EXPECT_FALSE(f.window.presents.empty()) << "the next flash shows it";
}

// ---- pulse button --------------------------------------------------------------

TEST_F(FamilyFixture, PulseButtonGlowRisesOrPulsesEveryFiftyMilliseconds)
{
    // Without pulsing the glow climbs 20 a tick and stops at 255 with the timer; pulsing climbs 64
    // a tick to 255, since 256 is clamped, then falls 16 a tick with the timer still running.
    struct Case {
        bool pulsing;
        std::vector<int> glow; // after each tick
        bool timerStopsAtFull;
    } cases[] = {
        {false, {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 255}, true},
        {true, {64, 128, 192, 255, 239, 223, 207}, false},
    };
    for (const Case& c : cases) {
        f.window.timerStarts.clear();
        f.window.timerStops.clear();
        // Each case builds a fresh button with the same id and deletes it at the end, before the
        // next case adds its own.
        auto* b = Add(new CCPulseButton(153, {20, 20}, 206, kModeToggle, 0, c.pulsing));
        ASSERT_TRUE(testing::Click(*f.manager, 30, 30));
        ASSERT_TRUE(TimerStarted(b->TimerId(), 50)) << "pulsing " << c.pulsing;
        for (int expected : c.glow) {
            Tick(b->TimerId());
            EXPECT_EQ(b->glow, expected) << "pulsing " << c.pulsing;
        }
        // Only the rising button stops its timer on reaching full.
        EXPECT_EQ(!b->TimerRunning(), c.timerStopsAtFull);
        EXPECT_EQ(TimerStopped(b->TimerId()), c.timerStopsAtFull);
        ASSERT_TRUE(testing::Click(*f.manager, 30, 30));
        EXPECT_EQ(b->glow, 0) << "switching off puts the glow out";
        EXPECT_FALSE(b->TimerRunning());
        EXPECT_TRUE(TimerStopped(b->TimerId()));
        delete b;
    }
}

TEST_F(FamilyFixture, PulsingGlowFallsToZeroAndRisesAgain)
{
    // The trailing 1 makes the button start on, so its timer runs as soon as it is synced.
    auto* b = Add(new CCPulseButton(153, {20, 20}, 206, kModeToggle, 1, true));
    ASSERT_TRUE(b->TimerRunning()) << "made on: glows once added";
    std::vector<int> seen;
    // Four ticks rise to 255, sixteen fall and two more show the turn. seen[3 + k] = 255 - 16k
    // gives 15 at index 18, then 0, clamped, at 19 and 64 at 20.
    for (int i = 0; i < 4 + 16 + 2; ++i) {
        Tick(b->TimerId());
        seen.push_back(b->glow);
    }
    EXPECT_EQ(seen[3], 255);
    EXPECT_EQ(seen[18], 15);
    EXPECT_EQ(seen[19], 0) << "down by 16, not below 0";
    EXPECT_EQ(seen[20], 64) << "and up again";
}

TEST_F(FamilyFixture, PulseButtonDrawsTheBaseAtFiveEighthsAndTheGlowOverIt)
{
    // Over black: base frame 0 is blue 192, glow frame 1 is green 192.
    const CCColour black{0, 0, 0, 255};
    // The black panel lies under the whole button, so blending is read against black.
    auto* under = new CCPanel(4096, {10, 10, 60, 60});
    under->SetFill(&black);
    page->AddChild(under);
    auto* b = Add(new CCPulseButton(153, {20, 20}, 206, kModeToggle));
    // The glow frame is blended over the base in proportion to glow / 255. At glow 128, green is
    // about 192 * 128 / 255 = 96 and blue about 120 * 127 / 255 = 60, within 3 of 58.
    struct Case {
        uint8_t glow;
        int green, blue;
    } cases[] = {
        {0, 0, 192 * 5 / 8},
        {255, 189, 0},
        {128, 96, 58},
    };
    for (const Case& c : cases) {
        b->glow = c.glow;
        f.manager->RedrawAll();
        const uint32_t p = f.Pixel(30, 30);
        EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), c.green, 3) << "glow " << int(c.glow);
        EXPECT_NEAR(static_cast<int>(p & 0xFF), c.blue, 3) << "glow " << int(c.glow);
    }
}

// ---- radio groups ----------------------------------------------------------------

std::vector<int32_t> Values(const CCRadioButton& group)
{
    // The value of each choice, in choice order.
    std::vector<int32_t> out;
    for (int i = 0; i < group.ChoiceCount(); ++i)
        out.push_back(group.Choice(i)->value);
    return out;
}

TEST_F(FamilyFixture, SimpleRadioChoosesTheClickedChoiceAndTurnsTheOthersOff)
{
    // Three 10 x 10 choices 20 pixels apart sit at x 20, 40 and 60, so the group spans 20 to 70
    // and the first choice starts chosen.
    auto* group = Add(new CCSimpleRadioButton(160, {20, 20}, 5000, 3, {20, 0}, 0));
    EXPECT_EQ(group->rect, (CCRect{20, 20, 70, 30}));
    EXPECT_EQ(Values(*group), (std::vector<int32_t>{1, 0, 0}));
    struct Case {
        int clickX;
        Changes reported;
        std::vector<int32_t> values;
    } cases[] = {
        {65, {{160, 2}}, {0, 0, 1}},
        {25, {{160, 0}}, {1, 0, 0}},
        {25, {}, {1, 0, 0}}, // the chosen one again: nothing changes
        {45, {{160, 1}}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        page->seen.clear();
        ASSERT_TRUE(testing::Click(*f.manager, c.clickX, 25));
        EXPECT_EQ(page->Changes(), c.reported) << "click at " << c.clickX;
        EXPECT_EQ(Values(*group), c.values) << "click at " << c.clickX;
    }
    EXPECT_EQ(FrameAt(45, 25), 0) << "chosen";
    EXPECT_EQ(FrameAt(25, 25), 1) << "not chosen";
    EXPECT_FALSE(testing::Click(*f.manager, 35, 25)) << "no press between the choices";

    page->seen.clear();
    // Set from code with false: the choices follow, and the page hears nothing.
    group->SetValueIfChanged(2, false);
    EXPECT_EQ(Values(*group), (std::vector<int32_t>{0, 0, 1}));
    EXPECT_TRUE(page->seen.empty());
}

TEST_F(FamilyFixture, RadioGroupOfTogglesKeepsExactlyOneChoice)
{
    struct Case {
        int choices;
        std::vector<int32_t> afterClickingTheChosen;
        int32_t groupValue;
    } cases[] = {
        {2, {0, 1}, 1},    // a pair flips: the other gets the opposite
        {3, {1, 0, 0}, 0}, // a larger group keeps its choice
    };
    for (const Case& c : cases) {
        auto* group = new CCRadioButton(161, {20, 20, 200, 40});
        for (int i = 0; i < c.choices; ++i)
            group->AddChild(new CCOnOffButton(170 + i, {i * 20, 0}, 5000, 2, kModeToggle));
        Add(group);
        EXPECT_EQ(Values(*group)[0], 1);
        page->seen.clear();
        ASSERT_TRUE(testing::Click(*f.manager, 25, 25)) << c.choices << " choices";
        EXPECT_EQ(Values(*group), c.afterClickingTheChosen) << c.choices << " choices";
        EXPECT_EQ(group->value, c.groupValue);
        // The toggles report only to the group, never to the page directly.
        for (const auto& [id, v] : page->Changes())
            EXPECT_EQ(id, 161) << "only the group reports to the page";
        delete group;
    }
}

// ---- button menu ---------------------------------------------------------------

TEST_F(FamilyFixture, ButtonMenuReportsTheChosenEntryOrMinusOne)
{
    // The 30 x 30 frame from strip 206 puts the click at 33, 27 inside the menu button.
    auto* menu = Add(new CCButtonMenu(180, {20, 20}, 206, 3, {"Copy", "Paste", "Clear"}));
    struct Case {
        int answer;
        int32_t reported;
    } cases[] = {{2, 2}, {2, 2}, {-1, -1}, {0, 0}, {7, -1}};
    for (const Case& c : cases) {
        f.window.menuAnswer = c.answer;
        page->seen.clear();
        ASSERT_TRUE(testing::Press(*f.manager, 33, 27));
        testing::Release(*f.manager, 33, 27);
        EXPECT_EQ(page->Changes(), (Changes{{180, c.reported}})) << "answer " << c.answer;
        EXPECT_EQ(menu->value, c.reported);
        EXPECT_EQ(menu->pressed, 0);
    }
    // Five presses of three entries each make 15.
    EXPECT_EQ(f.window.menus.size(), 15u);
    ASSERT_EQ(f.window.lastMenu.size(), 3u);
    EXPECT_EQ(f.window.lastMenu[1].text, "Paste");
    // Each entry's id is its index.
    EXPECT_EQ(f.window.lastMenu[1].id, 1);
    EXPECT_EQ(f.window.lastMenuAt, (CCPoint{33, 27})) << "at the pointer";
}

} // namespace
} // namespace toolkit
