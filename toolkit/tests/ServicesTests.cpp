// What objects ask of the window through the page services and the
// drawing context's painter.
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

using testing::ToolkitFixture;

TEST(Services, MessageBoxTitlesCarryTheProgramName)
{
    ToolkitFixture f;
    CCPageServices& s = f.manager->Services();
    // The queued answers are handed out in order: Warning gets true, Ask gets false, and the later
    // boxes, finding none left, get false.
    f.window.answers = {true, false};
    EXPECT_TRUE(s.Warning("Disk full"));
    EXPECT_FALSE(s.Ask("Are you sure you want to delete ?"));
    // Titles are the stored program name, a space and the box kind, so with no name stored the
    // warning's title starts with the space.
    SetToolkitText(0, "Flashwell");
    s.Error("e");
    s.Info("i");
    ASSERT_EQ(f.window.boxes.size(), 4u);
    EXPECT_EQ(f.window.boxes[0].title, " Warning") << "no program name stored";
    EXPECT_EQ(f.window.boxes[0].kind, CCMessageBoxKind::Warning);
    EXPECT_EQ(f.window.boxes[1].title, "");
    EXPECT_EQ(f.window.boxes[1].text, "Are you sure you want to delete ?");
    EXPECT_EQ(f.window.boxes[2].title, "Flashwell Error");
    EXPECT_EQ(f.window.boxes[3].title, "Flashwell Info");
}

TEST(Services, WithoutAWindowNothingHappensAndBoxesAnswerNo)
{
    ToolkitFixture f;
    // With no window the services answer a box with false and a menu with -1, and timer requests
    // reach nothing.
    f.manager->SetWindow(nullptr);
    CCPageServices& s = f.manager->Services();
    EXPECT_FALSE(s.Warning("x"));
    s.StartTimer(5, 10);
    CCMenuItem item;
    item.text = "a";
    EXPECT_EQ(s.PopupMenu({item}, {0, 0}), -1);
    EXPECT_TRUE(f.window.timerStarts.empty());
}

TEST(Services, DragDeltaIsMeasuredFromWhereThePointerWasHidden)
{
    ToolkitFixture f;
    CCPageServices& s = f.manager->Services();
    s.HideCursorAt(30, 40);
    EXPECT_EQ(f.window.hides, 1);
    CCMouseMsg move(kMsgMouseMove, 36, 28);
    // The delta is the pointer minus where it was hidden: (36 - 30, 28 - 40) = (6, -12).
    EXPECT_EQ(s.DragDelta(move), (CCPoint{6, -12}));
    // Showing the cursor moves the pointer to the given point, so the position read back is the
    // new one.
    s.ShowCursorAt(12, 14);
    EXPECT_EQ(f.window.pointerMoves.back(), (CCPoint{12, 14}));
    EXPECT_EQ(f.window.shows, 1);
    EXPECT_EQ(s.CursorPosition(), (CCPoint{12, 14}));
}

TEST(Services, LinesAndTextGoToThePainterWithTheContextsClipAndOpacity)
{
    // Made at scale 2, so every painter call should report a Scale() of 2.
    ToolkitFixture f{64, 48, 2};
    CCDrawContext& ctx = *f.ctx;
    ctx.ClipTo({4, 4, 20, 20});
    ctx.alpha = 200;
    const CCPoint pts[3] = {{0, 0}, {10, 10}, {20, 0}};
    ctx.DrawPolyline(pts, 3);
    ctx.DrawCurve(pts, 3, 0.5f);
    ctx.DrawSimpleText("Apply", {0, 0, 40, 16}, {255, 255, 255, 255}, 10, 2);
    // An empty string is dropped before reaching the painter, leaving three calls.
    ctx.DrawSimpleText("", {0, 0, 40, 16}, {255, 255, 255, 255}, 10, 2);
    ASSERT_EQ(f.painter.calls.size(), 3u) << "an empty text draws nothing";
    for (const auto& c : f.painter.calls) {
        EXPECT_EQ(c.clip, (CCRect{4, 4, 20, 20}));
        EXPECT_EQ(c.alpha, 200);
        EXPECT_EQ(c.scale, 2) << "drawn at device resolution";
        EXPECT_TRUE(c.antialias);
    }
    EXPECT_EQ(f.painter.calls[2].text, "Apply");

    // Fast plots is a global switch set through a free function, so it is turned off again before
    // the test ends and does not carry into other tests.
    SetFastPlots(true);
    ctx.DrawPolyline(pts, 3);
    ctx.DrawCurve(pts, 3, 0.5f);
    SetFastPlots(false);
    EXPECT_FALSE(f.painter.calls[3].antialias);
    // calls[3] is the fast polyline, drawn without antialiasing; calls[4] is the curve, recorded
    // as a polyline.
    EXPECT_EQ(f.painter.calls[4].what, "polyline") << "fast mode draws integer curves as polylines";
}

TEST(Services, CursorFollowsTheObjectUnderThePointer)
{
    struct Handle : CCPageObject {
        using CCPageObject::CCPageObject;
        bool HandleMouse(CCMouseMsg& m) override
        {
            if (m.type == kMsgMouseMove && HitTest(m.x, m.y))
                GetManager()->SetHoverObject(this);
            return false;
        }
        int GetCursor(int32_t, int32_t) override { return kCursorResizeLeftRight; }
    };
    ToolkitFixture f;
    f.manager->AddChild(new Handle(CCRect{0, 0, 10, 10}));
    CCMouseMsg move(kMsgMouseMove, 5, 5);
    f.manager->Dispatch(move);
    EXPECT_EQ(f.window.cursors.back(), kCursorResizeLeftRight);
    f.manager->enabled = 0;
    const size_t before = f.window.cursors.size();
    f.manager->Dispatch(move);
    EXPECT_EQ(f.window.cursors.size(), before) << "a disabled manager leaves the cursor";
}

} // namespace
} // namespace toolkit
