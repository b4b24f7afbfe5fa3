// Switches, menu selectors and the list box, driven with real toolkit
// messages.
#include "toolkit/CCFont.h"
#include "toolkit/CCListBox.h"
#include "toolkit/CCMenus.h"
#include "toolkit/CCSwitch.h"
#include "toolkit/tests/FamilyFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

using testing::Changes;
using testing::FamilyFixture;

// ---- switch ----------------------------------------------------------------

struct SwitchFixture : FamilyFixture {
    CCSwitch* knob = nullptr;
    void SetUp() override
    {
        // The base SetUp must run first, so the page exists before Add.
        FamilyFixture::SetUp();
        // Four positions, each pictured by an 80 x 20 frame: 20 pixels each.
        f.loader.Put(400, 1, testing::FlatFrames(80, 20, 4));
        f.loader.Put(401, 1, testing::FlatFrames(20, 80, 4));
        // The switch spans 20 to 100, so each of the four positions takes 20 pixels.
        knob = Add(new CCSwitch(190, {20, 20}, 400, 4, CCSwitch::kHorizontal));
    }
};

TEST_F(SwitchFixture, APressSelectsThePositionUnderThePointerAndHidesIt)
{
    EXPECT_EQ(knob->rect, (CCRect{20, 20, 100, 40}));
    struct Case {
        int x;
        int32_t position;
    } cases[] = {{21, 0}, {45, 1}, {60, 2}, {99, 3}, {22, 0}};
    for (const Case& c : cases) {
        const int hides = f.window.hides;
        ASSERT_TRUE(testing::Press(*f.manager, c.x, 30));
        EXPECT_EQ(knob->value, c.position) << "x " << c.x;
        EXPECT_EQ(f.window.hides, hides + 1) << "the pointer is hidden while held";
        EXPECT_EQ(FrameAt(50, 30), c.position) << "its frame shows the position";
        testing::Release(*f.manager, c.x, 30);
        // On release the pointer is put at the centre of the chosen position's 20 pixel slot.
        const CCPoint knobCentre{20 + 10 + 20 * c.position, 30};
        EXPECT_EQ(f.window.pointerMoves.back(), knobCentre) << "back over the knob";
    }
    // Each of the five releases shows the pointer once.
    EXPECT_EQ(f.window.shows, 5);
    EXPECT_EQ(knob->GetCursor(30, 30), kCursorResizeLeftRight);
}

TEST_F(SwitchFixture, WhileHeldEachMoveOfMoreThanTwentyFourPixelsStepsOnePosition)
{
    struct Case {
        // The cases fit 24 pixels being used up by each step. From 25, a move to 50 steps once; 74
        // is 25 past 49 and steps again; the way back from 50 to 25 is only 24, so no step. A move
        // of several steps reports once per step, and steps past the last position do not report.
        std::vector<int> moves; // pointer x positions while held, pressed at 25
        int32_t position;
        size_t reports;
    } cases[] = {
        {{49}, 0, 0},             // 24 pixels: not more
        {{50}, 1, 1},             // 25 pixels
        {{40, 50, 60, 74}, 2, 2}, // little moves add up
        {{150}, 3, 3},            // stops at the last position
        {{300, 0}, 0, 3 + 3},     // far right, then back far left
        {{50, 25}, 1, 1},         // back to the start: the step was taken once
    };
    for (const Case& c : cases) {
        knob->SetValueIfChanged(0, false);
        page->seen.clear();
        ASSERT_TRUE(testing::Press(*f.manager, 25, 30));
        for (int x : c.moves)
            testing::Move(*f.manager, x, 30);
        EXPECT_EQ(knob->value, c.position) << "moves to " << c.moves.back();
        EXPECT_EQ(page->Changes().size(), c.reports) << "moves to " << c.moves.back();
        testing::Release(*f.manager, c.moves.back(), 30);
        EXPECT_FALSE(knob->Held());
    }
    // Moves across the switch's axis do not step.
    knob->SetValueIfChanged(0, false);
    testing::Press(*f.manager, 25, 30);
    testing::Move(*f.manager, 25, 90);
    EXPECT_EQ(knob->value, 0);
    testing::Release(*f.manager, 25, 90);
}

TEST_F(SwitchFixture, AVerticalSwitchStepsDownwardsAndTheWheelStepsOnePerNotch)
{
    auto* column = Add(new CCSwitch(191, {150, 20}, 401, 4, CCSwitch::kVertical));
    // The column spans y 20 to 100, so y 65 is position (65 - 20) / 20 = 2.
    ASSERT_TRUE(testing::Press(*f.manager, 160, 65));
    EXPECT_EQ(column->value, 2);
    testing::Move(*f.manager, 160, 40);
    EXPECT_EQ(column->value, 1) << "up 25 pixels";
    testing::Release(*f.manager, 160, 40);
    // Release centres the pointer on position 1: 20 + 10 + 20 = 50.
    EXPECT_EQ(f.window.pointerMoves.back(), (CCPoint{160, 50}));

    struct Case {
        int delta;
        int32_t position;
    } cases[] = {{120, 2}, {-240, 0}, {60, 0}, {60, 1}, {-120, 0}, {-120, 0}};
    for (const Case& c : cases) {
        Wheel(160, 30, c.delta);
        EXPECT_EQ(column->value, c.position) << "delta " << c.delta;
    }
    Wheel(10, 10, 120);
    EXPECT_EQ(column->value, 0) << "the wheel outside the switch";
}

// ---- menu selectors ------------------------------------------------------------

TEST_F(FamilyFixture, MenuSelectorChecksTheCurrentEntryAndTakesTheChosenOne)
{
    auto* selector = Add(new CCMenuSelector(200, {20, 20, 120, 38}));
    selector->SetEntries({"Low", "Mid", "High"});
    selector->SetValueIfChanged(1, false);
    struct Case {
        int answer;
        Changes reported;
        std::string shown;
    } cases[] = {{2, {{200, 2}}, "High"}, {-1, {}, "High"}, {2, {}, "High"}, {0, {{200, 0}}, "Low"}};
    for (const Case& c : cases) {
        const int before = selector->value;
        f.window.menuAnswer = c.answer;
        page->seen.clear();
        ASSERT_TRUE(testing::Click(*f.manager, 30, 25));
        ASSERT_EQ(f.window.lastMenu.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(f.window.lastMenu[i].checked, i == before) << "entry " << i;
        EXPECT_EQ(page->Changes(), c.reported) << "answer " << c.answer;
        f.painter.calls.clear();
        f.manager->RedrawAll();
        // A redraw paints only the current entry's text.
        EXPECT_EQ(f.painter.Texts(), (std::vector<std::string>{c.shown}));
    }
    char text[8];
    selector->GetText(text, sizeof text);
    EXPECT_STREQ(text, "Low");
}

TEST_F(FamilyFixture, MenuSelectorExShowsEntriesWithTheirOwnListsAsSubMenus)
{
    auto* selector = Add(new CCMenuSelectorEx(201, {20, 20, 120, 38}));
    // Sub-menu entries count as choices, so the choices are 4/4, 3/4 and 6/8 as 0 to 2 and Off as
    // 3.
    selector->SetEntries({{"Metronome", {{"4/4", {}}, {"3/4", {}}, {"6/8", {}}}}, {"Off", {}}});
    EXPECT_EQ(selector->ChoiceCount(), 4);
    selector->SetValueIfChanged(2, false);
    f.window.menuAnswer = 1;
    ASSERT_TRUE(testing::Click(*f.manager, 30, 25));
    const std::vector<CCMenuItem>& menu = f.window.lastMenu;
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].text, "Metronome");
    ASSERT_EQ(menu[0].children.size(), 3u);
    EXPECT_EQ(menu[0].children[2].text, "6/8");
    EXPECT_TRUE(menu[0].children[2].checked) << "the check mark sits in the sub-menu";
    EXPECT_FALSE(menu[0].children[0].checked);
    // Off takes id 3 from that flattened numbering.
    EXPECT_EQ(menu[1].id, 3);
    EXPECT_FALSE(menu[1].checked);
    EXPECT_EQ(page->Changes(), (Changes{{201, 1}}));
    EXPECT_EQ(selector->ChoiceText(selector->value), "3/4");
}

// ---- list box --------------------------------------------------------------------

TEST_F(FamilyFixture, ListBoxSelectsTheClickedEntryAndScrollsByWheelAndSelection)
{
    // A height of 48 gives three rows of 16.
    auto* list = Add(new CCListBox(210, {20, 20, 120, 68})); // three rows of 16
    std::vector<std::string> entries;
    for (int i = 0; i < 10; ++i)
        entries.push_back("Entry " + std::to_string(i));
    list->SetEntries(entries);
    // No entry is selected until one is clicked or set.
    EXPECT_EQ(list->value, CCListBox::kNone);
    EXPECT_EQ(list->VisibleRows(), 3);

    struct Step {
        // Rows are (y - 20) / 16, so y 55 is row 2 and y 40 is row 1. One notch of -120 scrolls
        // down one row. Ten notches stop at first = 10 - 3 = 7, and +240 scrolls back up two to 5,
        // where row 1 is entry 6.
        int wheel; // 0: none
        int clickY;
        int32_t first;
        int32_t selected;
    } steps[] = {
        {0, 55, 0, 2},     // third row
        {-120, 25, 1, 1},  // down one row, then the top row is entry 1
        {-1200, 25, 7, 7}, // stops with the last entry at the bottom
        {240, 40, 5, 6},
    };
    for (const Step& s : steps) {
        if (s.wheel)
            Wheel(50, 30, s.wheel);
        page->seen.clear();
        ASSERT_TRUE(testing::Click(*f.manager, 50, s.clickY));
        EXPECT_EQ(list->FirstVisible(), s.first);
        EXPECT_EQ(list->value, s.selected);
        EXPECT_EQ(page->Changes(), (Changes{{210, s.selected}}));
    }
    // A selection made from code is scrolled into view.
    list->SetValueIfChanged(1, false);
    EXPECT_EQ(list->FirstVisible(), 1);
    list->SetValueIfChanged(9, false);
    EXPECT_EQ(list->FirstVisible(), 7);
    f.painter.calls.clear();
    f.manager->RedrawAll();
    EXPECT_EQ(f.painter.Texts(), (std::vector<std::string>{"Entry 7", "Entry 8", "Entry 9"}));

    // Below the last entry nothing is chosen.
    list->SetEntries({"One"});
    page->seen.clear();
    // Row 2 is empty with one entry: the click is taken, but nothing is reported and no entry is
    // selected.
    ASSERT_TRUE(testing::Click(*f.manager, 50, 55));
    EXPECT_TRUE(page->Changes().empty());
    EXPECT_EQ(list->value, CCListBox::kNone);
}

} // namespace
} // namespace toolkit
