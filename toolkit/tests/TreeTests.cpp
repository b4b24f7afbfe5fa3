// The page tree: coordinates, hit rectangles, overlaps and ownership.
#include "toolkit/CCModel.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace toolkit {
namespace {

// While panel is detached, AddChild shifts leaf by panel's top-left (10,20): {1,2,11,12} becomes
// {11,22,21,32}.
TEST(Tree, AddingConvertsTheSubtreeToWindowCoordinatesAndRemovingConvertsBack)
{
    CCPageObject page({5, 5, 105, 105});
    auto* panel = new CCPageObject({10, 20, 60, 70});
    auto* leaf = new CCPageObject({1, 2, 11, 12});
    panel->AddChild(leaf); // panel still detached: leaf relative to it
    EXPECT_EQ(leaf->rect, (CCRect{11, 22, 21, 32}));
    page.AddChild(panel);
    // Attaching shifts panel and its whole subtree by page's top-left (5,5), so leaf's 11,22
    // becomes 16,27.
    EXPECT_EQ(panel->rect, (CCRect{15, 25, 65, 75}));
    EXPECT_EQ(leaf->rect, (CCRect{16, 27, 26, 37})) << "the whole subtree moves";
    // ToLocal and ToWindow subtract and add panel's window origin (15,25): 16-15=1, 27-25=2.
    EXPECT_EQ(panel->ToLocal(16, 27), (CCPoint{1, 2}));
    EXPECT_EQ(panel->ToWindow(1, 2), (CCPoint{16, 27}));

    ASSERT_TRUE(page.RemoveChild(leaf)) << "found anywhere in the subtree";
    // Removal converts leaf back relative to panel's origin, 16-15=1 and 27-25=2, then hides and
    // unlinks it.
    EXPECT_EQ(leaf->rect, (CCRect{1, 2, 11, 12}));
    EXPECT_FALSE(leaf->visible);
    EXPECT_EQ(panel->firstChild, nullptr);
    EXPECT_FALSE(page.RemoveChild(leaf)) << "no longer there";
    // Once removed, leaf is outside the tree, so the test frees it itself.
    delete leaf;
}

TEST(Tree, ChildrenKeepInsertionOrderAndFindByIdIsPreOrder)
{
    CCPageObject root({0, 0, 100, 100});
    // The second argument is the id, and a1 and b share 8 so that search order decides the result.
    auto* a = new CCPageObject({}, 7);
    auto* b = new CCPageObject({}, 8);
    auto* a1 = new CCPageObject({}, 8);
    a->AddChild(a1);
    root.AddChild(a);
    root.AddChild(b);
    EXPECT_EQ(root.firstChild, a);
    EXPECT_EQ(a->nextSibling, b);
    // With true, a's subtree is searched before its sibling b; with false, a1 is not reached and b
    // is returned.
    EXPECT_EQ(root.FindById(8, true), a1) << "into a's subtree before b";
    EXPECT_EQ(root.FindById(8, false), b);
    // Hides every object with id 8 at any depth and leaves a, id 7, visible.
    root.SetVisibleById(8, false);
    EXPECT_FALSE(a1->visible);
    EXPECT_FALSE(b->visible);
    EXPECT_TRUE(a->visible);
}

TEST(Tree, HitTestUsesTheHitRectangleWhenSet)
{
    // Right and bottom edges are exclusive: 19,19 hits but 20,15 misses.
    CCPageObject o({10, 10, 20, 20});
    struct Case {
        int x, y;
        bool inRect, inWidened;
    } cases[] = {
        {10, 10, true, true},  {19, 19, true, true}, {20, 15, false, true},
        {7, 15, false, false}, {8, 15, false, true}, {15, 22, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(o.HitTest(c.x, c.y), c.inRect) << c.x << "," << c.y;
    // Margins are left, top, right, bottom: 10-2=8, 20+3=23, 20+1=21, so 8,15 and 20,15 now hit
    // while 7,15 and 15,22 still miss.
    o.SetHitMargins(2, 0, 3, 1); // left 8, right 23, bottom 21
    for (const Case& c : cases)
        EXPECT_EQ(o.HitTest(c.x, c.y), c.inWidened) << c.x << "," << c.y;
    o.Offset(100, 0);
    EXPECT_TRUE(o.HitTest(108, 15)) << "the hit rectangle moves with the object";
}

TEST(Tree, OverlapMarksFollowAddingAndRemoving)
{
    CCPageObject root({0, 0, 100, 100});
    auto* a = new CCPageObject({0, 0, 20, 20});
    // b starts at x 20 where a's exclusive right edge ends, so they share no pixel.
    auto* b = new CCPageObject({20, 0, 40, 20});  // touches a only
    auto* c = new CCPageObject({15, 15, 25, 25}); // overlaps a and b
    root.AddChild(a);
    root.AddChild(b);
    EXPECT_FALSE(a->overlapsSibling);
    EXPECT_FALSE(b->overlapsSibling);
    root.AddChild(c);
    EXPECT_TRUE(a->overlapsSibling);
    EXPECT_TRUE(b->overlapsSibling);
    EXPECT_TRUE(c->overlapsSibling);
    delete c; // unlinks itself; the remaining marks are recomputed
    EXPECT_FALSE(a->overlapsSibling);
    EXPECT_FALSE(b->overlapsSibling);
    EXPECT_EQ(root.ChildCount(), 2);
}

TEST(Tree, GeometryMovesTheSubtreeAndLaysItOut)
{
    struct Counting : CCPageObject {
        using CCPageObject::CCPageObject;
        int layouts = 0;
        void OnLayout() override { ++layouts; }
    };
    CCPageObject root({0, 0, 200, 200});
    auto* box = new CCPageObject({10, 10, 50, 30});
    auto* inner = new Counting(CCRect{2, 2, 6, 6});
    box->AddChild(inner);
    root.AddChild(box);
    // Adding may already have laid inner out, so only the change from here is checked.
    const int before = inner->layouts;
    // MoveTo keeps box's 40x20 size and inner's 2,2 offset from it: 12,12 becomes 102,102.
    box->MoveTo(100, 100);
    EXPECT_EQ(box->rect, (CCRect{100, 100, 140, 120}));
    EXPECT_EQ(inner->rect, (CCRect{102, 102, 106, 106}));
    EXPECT_EQ(inner->layouts, before + 1);
    // Centering the 40x20 box on 50,50 gives left 50-20=30 and top 50-10=40.
    box->CenterOn(50, 50);
    EXPECT_EQ(box->rect, (CCRect{30, 40, 70, 60}));
    box->SetRect({0, 0, 10, 10});
    EXPECT_EQ(inner->rect, (CCRect{2, 2, 6, 6}));
    EXPECT_EQ(box->rect, (CCRect{0, 0, 10, 10}));
}

TEST(Tree, PageBuildsItsControlsOnce)
{
    struct Screen : CCPage {
        Screen() : CCPage(101, {0, 0, 100, 100}, 0) {}
        int builds = 0;
        void Build() override
        {
            ++builds;
            // A second Build would add a second child, so ChildCount shows it ran once.
            AddChild(new CCPageObject({1, 1, 5, 5}));
        }
    };
    CCPageManager manager({0, 0, 100, 100});
    auto* page = new Screen;
    manager.AddChild(page);
    // Moving the page and moving it back must not build it again.
    page->Offset(3, 3);
    page->Offset(-3, -3);
    EXPECT_EQ(page->builds, 1);
    EXPECT_EQ(page->ChildCount(), 1);
}

TEST(Tree, AddingRegistersParameterViewsWithTheModel)
{
    struct Model : CCModel {
        std::vector<std::pair<uint32_t, CCPageObject*>> views;
        // With three parameters, panel's id 2 and control's id 1 are registered but label's 129 is
        // not.
        uint32_t ParameterCount() const override { return 3; }
        void RegisterView(uint32_t i, CCPageObject* v) override { views.emplace_back(i, v); }
    } model;
    CCPageManager manager({0, 0, 100, 100});
    manager.model = &model;
    auto* panel = new CCPageObject({}, 2);
    auto* control = new CCPageObject({}, 1);
    auto* label = new CCPageObject({}, 129);
    panel->AddChild(control);
    panel->AddChild(label);
    manager.AddChild(panel);
    ASSERT_EQ(model.views.size(), 2u);
    // Registration runs pre-order, panel before its child control.
    EXPECT_EQ(model.views[0], std::make_pair(2u, panel));
    EXPECT_EQ(model.views[1], std::make_pair(1u, control));
}

TEST(Tree, AlwaysDisabledIdStartsFadedAndStaysDisabled)
{
    CCPageObject o({}, kAlwaysDisabledId);
    EXPECT_FALSE(o.enabled);
    // An object with this id starts disabled and drawn with alpha 48.
    EXPECT_EQ(o.alpha, 48);
    // Enabling it has no effect.
    o.SetEnabled(true, 255);
    EXPECT_FALSE(o.enabled);
}

} // namespace
} // namespace toolkit
