// On/off buttons (modes, frames, tints, disabled), text buttons (press,
// release inside and outside, hover), driven with real toolkit messages.
#include "toolkit/CCButtons.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/tests/ControlProbes.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

using testing::MessageLog;
using testing::ToolkitFixture;
using Changes = std::vector<std::pair<int32_t, int32_t>>;

// Strip 206: three 30 x 30 frames; strip 5000: two 10 x 10 frames; each
// frame of one flat colour so the frame shown can be read back.
constexpr uint32_t kFrameColours[3] = {0xFF0000C0u, 0xFF00C000u, 0xFFC00000u};

// Lays the frames side by side in one row, so column x belongs to frame x / frameSize (with
// frameSize 30, x = 45 falls in frame 1), and each frame is filled with its flat colour from
// kFrameColours.
CCDecodedImage Strip(int frameSize, int frames)
{
    CCDecodedImage image;
    image.width = frameSize * frames;
    image.height = frameSize;
    // The width is cast to size_t before multiplying, so the pixel count is computed in size_t
    // rather than int.
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<size_t>(y) * image.width + x] = kFrameColours[x / frameSize];
    return image;
}

// Gives each test a 200 x 100 toolkit with both strips loaded and a MessageLog page covering the
// whole window, which records the notifications its child buttons send. The animator reads the
// fixture's clock.
struct ButtonFixture : ::testing::Test {
    ToolkitFixture f{200, 100};
    MessageLog* page = nullptr;
    void SetUp() override
    {
        // The strips are registered in SetUp, so every button a test builds from ids 206 or 5000
        // finds its image.
        f.loader.Put(206, 1, Strip(30, 3));
        f.loader.Put(5000, 1, Strip(10, 2));
        page = new MessageLog({0, 0, 200, 100});
        f.manager->AddChild(page);
        // The clock returns the fixture's `now`, so FinishFades can move animation time forward
        // just by adding to that field.
        f.manager->Animator().SetClock([this] { return now; });
    }
    // Runs every pending fade to its end on the test clock.
    void FinishFades()
    {
        // Each pass advances the clock by the delay of the latest fade request and then runs one
        // fade step. The loop ends once the window has no fade left scheduled.
        while (f.window.FadeScheduled()) {
            now += static_cast<uint32_t>(f.window.fadeRequests.back());
            f.RunFade();
        }
    }
    uint32_t now = 1000;
    // Every button gets id 141 and its top-left corner at (20, 20), with strip 206 of three frames
    // unless the test names another. Sync gives it its look without sending anything.
    CCOnOffButton* Button(int32_t mode, int32_t initial = 0, uint32_t strip = 206, int frames = 3)
    {
        auto* b = new CCOnOffButton(141, {20, 20}, strip, frames, mode, initial);
        page->AddChild(b);
        b->Sync();
        return b;
    }
    // The frame the back buffer shows at the button's centre.
    int ShownFrame(const CCOnOffButton& b)
    {
        f.manager->RedrawAll();
        // Samples the middle of the button's rectangle, which is (35, 35) for the default {20, 20,
        // 50, 50}.
        const uint32_t p = f.Pixel((b.rect.left + b.rect.right) / 2, (b.rect.top + b.rect.bottom) / 2);
        for (int i = 0; i < 3; ++i)
            if (p == kFrameColours[i])
                return i;
        // The sample matches no frame colour, for example under a tint or a fade.
        return -1;
    }
};

TEST_F(ButtonFixture, MadeFromAStripAtItsTopLeftOneFrameInSize)
{
    CCOnOffButton* b = Button(kModeClickHover);
    // Three 30-pixel frames make one 30 x 30 frame, so the rectangle runs from (20, 20) to (50,
    // 50).
    EXPECT_EQ(b->rect, (CCRect{20, 20, 50, 50}));
    EXPECT_EQ(b->minimum, 0);
    EXPECT_EQ(b->maximum, 1);
    EXPECT_TRUE(page->seen.empty()) << "Sync sends nothing";
    // Click-hover at value 0 with the pointer away shows frame 1, the same as the frame table
    // below.
    EXPECT_EQ(ShownFrame(*b), 1);
    EXPECT_EQ(b->GetCursor(25, 25), 300);
    // OverRect takes the rectangle as given, yet still reads the frame count from the strip.
    auto* byRect = CCOnOffButton::OverRect(142, {60, 20, 90, 50}, 206, kModeToggle);
    page->AddChild(byRect);
    ASSERT_NE(byRect->strip, nullptr);
    EXPECT_EQ(byRect->strip->frameCount, 3);
    EXPECT_EQ(byRect->rect, (CCRect{60, 20, 90, 50}));
}

// afterRelease lists every change since the press, because the log is cleared only before the
// press. Momentary sends 1 on press and 0 on release wherever the pointer is released. Toggle,
// click and click-hover send only on a release inside. Set sends only when its value changes.
TEST_F(ButtonFixture, EachModeReportsItsChangesForAClick)
{
    struct Case {
        int32_t mode;
        int32_t initial;
        bool releaseInside;
        Changes afterPress;
        Changes afterRelease; // all changes once released
        int32_t finalValue;
    } cases[] = {
        {kModeMomentary, 0, true, {{141, 1}}, {{141, 1}, {141, 0}}, 0},
        {kModeMomentary, 0, false, {{141, 1}}, {{141, 1}, {141, 0}}, 0}, // 0 even outside
        {kModeToggle, 0, true, {}, {{141, 1}}, 1},
        {kModeToggle, 1, true, {}, {{141, 0}}, 0},
        {kModeToggle, 0, false, {}, {}, 0},
        {kModeClick, 0, true, {}, {{141, 1}}, 0}, // then 0 silently
        {kModeClick, 0, false, {}, {}, 0},
        {kModeSet, 0, true, {}, {{141, 1}}, 1},
        {kModeSet, 1, true, {}, {}, 1},
        {kModeClickHover, 0, true, {}, {{141, 1}}, 0},
        {kModeClickHover, 0, false, {}, {}, 0},
        {5, 0, true, {}, {}, 0}, // modes above 4 do nothing
    };
    for (const Case& c : cases) {
        CCOnOffButton* b = Button(c.mode, c.initial);
        page->seen.clear();
        // Presses at (30, 30), inside the button at 20..50. The release lands at (35, 30), still
        // inside, or at (150, 30), outside every button.
        ASSERT_TRUE(testing::Press(*f.manager, 30, 30)) << "mode " << c.mode;
        EXPECT_EQ(b->pressed, 1);
        EXPECT_EQ(page->Changes(), c.afterPress) << "mode " << c.mode;
        EXPECT_EQ(ShownFrame(*b), 2) << "pressed shows the last frame";
        const int x = c.releaseInside ? 35 : 150;
        testing::Release(*f.manager, x, 30);
        EXPECT_EQ(page->Changes(), c.afterRelease) << "mode " << c.mode << " inside " << c.releaseInside;
        EXPECT_EQ(b->value, c.finalValue) << "mode " << c.mode;
        EXPECT_EQ(b->pressed, 0);
        // Deleting the button before the next case leaves the new case's button as the only one
        // under (30, 30).
        delete b;
    }
}

// At rest, toggle and set show frame 0 when on and frame 1 when off, whether or not the pointer is
// over them. Click-hover shows frame 0 when hovered or on. Momentary and click stay on frame 1.
TEST_F(ButtonFixture, FrameFollowsModeValueAndHover)
{
    struct Case {
        int32_t mode;
        int32_t value;
        bool pointerOver;
        int frame;
    } cases[] = {
        {kModeToggle, 1, false, 0},     {kModeToggle, 0, false, 1},     {kModeToggle, 0, true, 1},
        {kModeSet, 1, false, 0},        {kModeClickHover, 0, false, 1}, {kModeClickHover, 0, true, 0},
        {kModeClickHover, 1, false, 0}, {kModeMomentary, 0, true, 1},   {kModeClick, 1, false, 1},
    };
    for (const Case& c : cases) {
        CCOnOffButton* b = Button(c.mode, c.value);
        // The pointer goes either onto the button at (30, 30) or to (150, 90), which is over no
        // button.
        testing::Move(*f.manager, c.pointerOver ? 30 : 150, c.pointerOver ? 30 : 90);
        EXPECT_EQ(b->CurrentFrame(), c.frame) << "mode " << c.mode << " value " << c.value;
        EXPECT_EQ(ShownFrame(*b), c.frame) << "mode " << c.mode << " value " << c.value;
        delete b;
    }
}

TEST_F(ButtonFixture, ATickBoxOfTwoFramesTogglesAndShowsFrameZeroWhenTicked)
{
    CCOnOffButton* tick = Button(kModeToggle, 0, 5000, 2);
    // Strip 5000 has 10 x 10 frames, so the tick box covers 20..30.
    EXPECT_EQ(tick->rect, (CCRect{20, 20, 30, 30}));
    for (int click = 1; click <= 3; ++click) {
        ASSERT_TRUE(testing::Click(*f.manager, 25, 25));
        // click % 2 gives 1, 0, 1 over the three clicks. An odd click turns the box on and shows
        // frame 0.
        EXPECT_EQ(tick->value, click % 2);
        EXPECT_EQ(ShownFrame(*tick), click % 2 ? 0 : 1);
    }
    // Two frames in click mode: frame 0 at rest, frame 1 pressed.
    CCOnOffButton* ok = Button(kModeClick, 0, 5000, 2);
    // Moving the second button to 60..70 keeps the press at (65, 25) off the tick box, which still
    // sits at 20..30.
    ok->MoveTo(60, 20);
    EXPECT_EQ(ok->CurrentFrame(), 0);
    testing::Press(*f.manager, 65, 25);
    EXPECT_EQ(ok->CurrentFrame(), 1);
}

TEST_F(ButtonFixture, HitMarginsWidenWhereAPressCounts)
{
    CCOnOffButton* b = Button(kModeClick, 0, 5000, 2);
    // The last margin extends the bottom edge, from 30 to 46. A click at y = 44 then counts and
    // one at y = 47 does not.
    b->SetHitMargins(0, 0, 0, 16);
    page->seen.clear();
    ASSERT_TRUE(testing::Click(*f.manager, 25, 44)) << "on the label below the button";
    EXPECT_EQ(page->Changes(), (Changes{{141, 1}}));
    EXPECT_FALSE(testing::Click(*f.manager, 25, 47));
}

TEST_F(ButtonFixture, ADisabledButtonIgnoresPressesAndLosesItsHover)
{
    CCOnOffButton* b = Button(kModeClickHover);
    testing::Move(*f.manager, 30, 30);
    EXPECT_EQ(b->hover, 1);
    b->SetEnabled(false);
    // Disabling clears the hover at once, so the frame falls back to the unhovered frame for value
    // 0.
    EXPECT_EQ(b->hover, 0);
    EXPECT_EQ(b->CurrentFrame(), 1);
    page->seen.clear();
    EXPECT_FALSE(testing::Click(*f.manager, 30, 30));
    EXPECT_TRUE(page->seen.empty());
    // It fades to the disabled alpha and shows its frame there.
    FinishFades();
    // The alpha reaches 48 only after every scheduled fade has been run on the test clock.
    EXPECT_EQ(b->alpha, 48);
}

TEST_F(ButtonFixture, TintColoursFollowTheState)
{
    // The last three colours act as the tints for off, on and hover, as the checks below read them
    // back.
    auto* b =
        new CCOnOffButton(150, {20, 20}, 206, 0, 3, kModeToggle, 0, {0, 0, 0, 0}, {255, 0, 0, 255}, {0, 0, 255, 255});
    page->AddChild(b);
    // Frame 1 is pure green (0, 192, 0): off has no tint.
    f.manager->RedrawAll();
    EXPECT_EQ(f.Pixel(30, 30), kFrameColours[1]);
    b->SetValueIfChanged(1, false);
    f.manager->RedrawAll();
    EXPECT_EQ(f.Pixel(30, 30), 0xFF000000u) << "frame 0 (blue) under a red tint";
    testing::Move(*f.manager, 30, 30);
    EXPECT_EQ(b->hover, 1) << "a hover colour makes the button track the pointer";
    f.manager->RedrawAll();
    EXPECT_EQ(f.Pixel(30, 30), 0xFF0000BFu) << "blue frame under the blue hover tint";
}

// ---- text button -----------------------------------------------------------

struct TextButtonFixture : ButtonFixture {
    // The link has id 113 and covers {0, 0, 100, 16}. Its two fonts differ only in colour (green
    // 32 against 128), and the hover test reads that green back from the painter.
    CCTextButton* link = nullptr;
    void SetUp() override
    {
        ButtonFixture::SetUp();
        CCFont* normal = LookupFont({1, 0, 10, 0, {32, 32, 32, 255}});
        CCFont* highlight = LookupFont({1, 0, 10, 0, {255, 128, 0, 255}});
        link = new CCTextButton(113, {0, 0, 100, 16}, normal, highlight);
        page->AddChild(link);
        link->SetText("Manual");
    }
};

// Both cases press the same link at (10, 8). The change list keeps growing until the release,
// because the log is cleared only once per case.
TEST_F(TextButtonFixture, PressReleaseInsideOutsideAndHover)
{
    struct Case {
        bool inside;
        Changes afterPress;
        Changes afterRelease;
    } cases[] = {
        {true, {{113, 1}}, {{113, 1}, {113, 0}, {113, 1}}}, // 1, 0, then 1 and a silent 0
        {false, {{113, 1}}, {{113, 1}, {113, 0}}},
    };
    for (const Case& c : cases) {
        page->seen.clear();
        ASSERT_TRUE(testing::Press(*f.manager, 10, 8));
        EXPECT_EQ(page->Changes(), c.afterPress);
        testing::Release(*f.manager, c.inside ? 20 : 150, 8);
        EXPECT_EQ(page->Changes(), c.afterRelease) << "inside " << c.inside;
        EXPECT_EQ(link->value, 0);
        EXPECT_EQ(link->pressed, 0);
    }
    // The link reports the same cursor number that the on/off button reports.
    EXPECT_EQ(link->GetCursor(10, 8), 300);

    // Hover switches to the highlight font.
    testing::Move(*f.manager, 10, 8);
    EXPECT_EQ(link->hover, 1);
    f.painter.calls.clear();
    f.manager->RedrawAll();
    // Exactly one string is drawn. The colour of the last painter call then shows which font was
    // used.
    ASSERT_EQ(f.painter.Texts(), (std::vector<std::string>{"Manual"}));
    EXPECT_EQ(f.painter.calls.back().colour.green, 128);
    testing::Move(*f.manager, 150, 50);
    f.painter.calls.clear();
    f.manager->RedrawAll();
    EXPECT_EQ(f.painter.calls.back().colour.green, 32);
}

TEST_F(TextButtonFixture, WithoutAHoverFontNoTextIsDrawn)
{
    // With no hover font, the link draws no text even while the pointer is not over it.
    link->hoverFont = nullptr;
    f.painter.calls.clear();
    f.manager->RedrawAll();
    EXPECT_TRUE(f.painter.Texts().empty());
    link->SetVisible(false);
    EXPECT_FALSE(testing::Click(*f.manager, 10, 8)) << "a hidden link takes no press";
}

} // namespace
} // namespace toolkit
