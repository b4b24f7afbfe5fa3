// Redraw batching and composite drawing, checked on the back buffer's pixels.
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

using testing::SolidImage;
using testing::ToolkitFixture;

// The page background's colour; a pixel still equal to it was not drawn over.
constexpr uint32_t kGrey = 0xFF808080;

// Fills its rectangle with a colour at its own alpha.
struct Swatch : CCPageObject {
    Swatch(CCRect r, CCColour c) : CCPageObject(r), colour(c) {}
    CCColour colour;
    int draws = 0;
    // Counts its calls so a test can tell an object that was skipped from one drawn in the
    // background colour.
    void Draw(CCDrawContext& ctx) override
    {
        ++draws;
        // The far corner is passed as the last column and row inside rect, one less than right and
        // bottom.
        ctx.FillArea(colour, {rect.left, rect.top, rect.right - 1, rect.bottom - 1});
    }
};

struct RedrawFixture : ::testing::Test {
    ToolkitFixture f{64, 48};
    CCPage* page = nullptr;

    void SetUp() override
    {
        // Resource id 200 at scale 1 is the background picture the page below is made with.
        f.loader.Put(200, 1, SolidImage(64, 48, kGrey));
        page = new CCPage(101, {0, 0, 64, 48}, 200);
        f.manager->AddChild(page);
        // Clearing the presents after the first full redraw lets each test count only its own.
        f.manager->RedrawAll();
        f.window.presents.clear();
    }
    uint32_t Pixel(int x, int y) const { return f.Pixel(x, y); }
};

TEST_F(RedrawFixture, FullRedrawPaintsTheBackgroundAndPresentsOnce)
{
    // Blanking the buffer first shows that a full redraw repaints every pixel from the background.
    f.ctx->Target()->Fill(0);
    f.manager->RedrawAll();
    EXPECT_EQ(Pixel(0, 0), kGrey);
    EXPECT_EQ(Pixel(63, 47), kGrey);
    ASSERT_EQ(f.window.presents.size(), 1u);
    EXPECT_EQ(f.window.presents[0], (CCRect{0, 0, 64, 48}));
}

TEST_F(RedrawFixture, TwoRequestsInOneMessageArePresentedOnceAsTheirUnion)
{
    // A key handler that changes two objects.
    struct Twice : CCPageObject {
        CCPageObject* a;
        CCPageObject* b;
        Twice(CCPageObject* x, CCPageObject* y) : a(x), b(y) {}
        bool HandleMessage(CCMsg& m) override
        {
            if (m.type != kMsgKeyDown)
                return false;
            a->Invalidate(true);
            b->Invalidate(true);
            return true;
        }
    };
    auto* a = new Swatch({2, 3, 10, 10}, {255, 0, 0, 255});
    auto* b = new Swatch({30, 20, 40, 30}, {0, 0, 255, 255});
    page->AddChild(a);
    page->AddChild(b);
    page->AddChild(new Twice(a, b));
    CCMsg key(kMsgKeyDown, 65);
    // Both invalidations happen inside this one dispatch, so they are joined: {2,3,10,10} and
    // {30,20,40,30} give the single present {2,3,40,30}.
    EXPECT_TRUE(f.manager->Dispatch(key));
    ASSERT_EQ(f.window.presents.size(), 1u);
    EXPECT_EQ(f.window.presents[0], (CCRect{2, 3, 40, 30}));
    EXPECT_EQ(Pixel(5, 5), 0xFFFF0000u);
    EXPECT_EQ(Pixel(35, 25), 0xFF0000FFu);
}

TEST_F(RedrawFixture, RequestsOutsideAnyBatchArePresentedAtOnce)
{
    auto* a = new Swatch({2, 3, 10, 10}, {255, 0, 0, 255});
    auto* b = new Swatch({30, 20, 40, 30}, {0, 0, 255, 255});
    page->AddChild(a);
    page->AddChild(b);
    f.window.presents.clear();
    // With no message being dispatched, each invalidation is presented as soon as it is made.
    a->Invalidate(true);
    b->Invalidate(true);
    EXPECT_EQ(f.window.presents.size(), 2u);
}

TEST_F(RedrawFixture, OverlappingSiblingStaysOnTop)
{
    auto* under = new Swatch({10, 10, 30, 30}, {255, 0, 0, 255});
    auto* over = new Swatch({20, 20, 40, 40}, {0, 0, 255, 255});
    page->AddChild(under);
    page->AddChild(over);
    f.manager->RedrawAll();
    EXPECT_EQ(Pixel(25, 25), 0xFF0000FFu);
    under->colour = {0, 255, 0, 255};
    // Redrawing under's rectangle also repaints over where the two meet, because over was added
    // later.
    under->Invalidate(true);
    EXPECT_EQ(Pixel(15, 15), 0xFF00FF00u) << "the invalidated object shows its change";
    EXPECT_EQ(Pixel(25, 25), 0xFF0000FFu) << "the later sibling is still over it";
    EXPECT_EQ(Pixel(35, 35), 0xFF0000FFu);
}

TEST_F(RedrawFixture, TranslucentObjectIsRedrawnOverItsBackgroundNotOverItself)
{
    auto* glass = new Swatch({10, 10, 20, 20}, {255, 255, 255, 255});
    page->AddChild(glass);
    glass->alpha = 128;
    glass->Invalidate(true);
    const uint32_t once = Pixel(15, 15);
    EXPECT_NE(once, kGrey);
    EXPECT_NE(once, 0xFFFFFFFFu);
    // If a redraw blended onto the last result the pixel would whiten each time; repeated
    // invalidations must leave it as the first one did.
    for (int i = 0; i < 3; ++i)
        glass->Invalidate(true);
    EXPECT_EQ(Pixel(15, 15), once) << "each redraw starts from the background";
    EXPECT_EQ(Pixel(9, 9), kGrey);
}

TEST_F(RedrawFixture, ObjectInsideATranslucentPanelTakesThePanelsOpacity)
{
    auto* panel = new CCPageObject({10, 10, 40, 40});
    auto* inner = new Swatch({0, 0, 10, 10}, {255, 255, 255, 255});
    panel->AddChild(inner);
    page->AddChild(panel);
    // Inner sits at panel-relative {0,0,10,10}, which is 10..20 on the page, so pixel (12,12) is
    // inside it.
    panel->alpha = 0;
    f.manager->RedrawAll();
    EXPECT_EQ(Pixel(12, 12), kGrey) << "an invisible panel hides its children";
    // Even when the child asks for its own redraw, the panel's zero alpha keeps it unseen.
    inner->Invalidate(true);
    EXPECT_EQ(Pixel(12, 12), kGrey);
    panel->alpha = 255;
    inner->Invalidate(true);
    EXPECT_EQ(Pixel(12, 12), 0xFFFFFFFFu);
}

TEST_F(RedrawFixture, HiddenObjectsAreNotDrawn)
{
    auto* a = new Swatch({10, 10, 20, 20}, {255, 0, 0, 255});
    page->AddChild(a);
    a->SetVisible(false);
    f.manager->RedrawAll();
    EXPECT_EQ(Pixel(15, 15), kGrey);
    EXPECT_EQ(a->draws, 0);
}

TEST_F(RedrawFixture, ModalPanelIsDrawnOverWhatRedrawsBeneathIt)
{
    auto* beneath = new Swatch({10, 10, 30, 30}, {255, 0, 0, 255});
    page->AddChild(beneath);
    // The modal panel covers 20..50 by 20..40, overlapping beneath from 20 to 30.
    f.manager->ShowModal(new Swatch({20, 20, 50, 40}, {0, 0, 255, 255}));
    EXPECT_EQ(Pixel(25, 25), 0xFF0000FFu);
    beneath->colour = {0, 255, 0, 255};
    beneath->Invalidate(true);
    EXPECT_EQ(Pixel(15, 15), 0xFF00FF00u);
    EXPECT_EQ(Pixel(25, 25), 0xFF0000FFu) << "the panel stays on top";
    f.manager->ShowModal(nullptr);
    EXPECT_EQ(Pixel(25, 25), 0xFF00FF00u) << "closing it shows what was beneath";
}

TEST_F(RedrawFixture, NothingIsDrawnWhileNotDrawable)
{
    auto* a = new Swatch({10, 10, 20, 20}, {255, 0, 0, 255});
    page->AddChild(a);
    f.manager->SetDrawable(false);
    f.window.presents.clear();
    a->Invalidate(true);
    EXPECT_EQ(Pixel(15, 15), kGrey);
    EXPECT_TRUE(f.window.presents.empty());
}

TEST_F(RedrawFixture, OpaqueObjectIsRedrawnAloneWithItsChildren)
{
    auto* card = new Swatch({10, 10, 30, 30}, {255, 0, 0, 255});
    // Marked opaque, the card is redrawn on its own without the page background first; the dot at
    // card-relative {2,2,4,4} lands at 12..14 on the page.
    card->opaque = 1;
    auto* dot = new Swatch({2, 2, 4, 4}, {0, 255, 0, 255});
    card->AddChild(dot);
    page->AddChild(card);
    f.manager->RedrawAll();
    f.ctx->Target()->Fill(0); // anything behind it is not repainted
    card->Invalidate(true);
    EXPECT_EQ(Pixel(20, 20), 0xFFFF0000u);
    EXPECT_EQ(Pixel(13, 13), 0xFF00FF00u);
    // Pixel (5,5) lies outside the card, so it keeps the zero the buffer was filled with.
    EXPECT_EQ(Pixel(5, 5), 0u);
}

} // namespace
} // namespace toolkit
