// Keyboard use of a page: the reading order Tab follows, keys that press
// exactly as a click does, Escape on a modal panel, and the arrows that
// move between a table's tick boxes without selecting or deleting a row.
#include "toolkit/CCButtons.h"
#include "toolkit/CCKeyboard.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/tests/ControlProbes.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace toolkit {
namespace {

using testing::MessageLog;
using testing::SolidImage;
using testing::ToolkitFixture;

// Tests keyboard use of a page built in the fixture. FocusOrder lists the tab stops,
// MoveKeyboardFocus steps through them and wraps, SetKeyboardFocus places the focus directly, and
// HandleKeyboardKey routes a key to the focused control or returns false so the page gets it. Each
// test adds controls to a MessageLog page that records the changes they send. Key results are
// compared with those of a real click through the same manager. Images are put into the loader in
// SetUp, before any control that names their resource numbers is made.
constexpr uint32_t kButtonStrip = 165; // 2 frames of 24 x 24
constexpr uint32_t kTickStrip = 5000;  // 2 frames of 10 x 10
constexpr uint32_t kPanelBackground = 302;

struct KeyboardFixture : ::testing::Test {
    ToolkitFixture f{640, 440};
    MessageLog* page = nullptr;
    void SetUp() override
    {
        // The panel background's 509 x 206 size is what a modal panel placed by its corner takes
        // as its own size.
        f.loader.Put(kPanelBackground, 1, SolidImage(509, 206, 0xFF505050));
        f.loader.Put(kTickStrip, 1, SolidImage(20, 10, 0xFFE0E0E0));
        f.loader.Put(kButtonStrip, 1, SolidImage(48, 24, 0xFF20A020));
        // The page covers the whole 640 x 440 window, so every control added to it lies inside it.
        page = new MessageLog({0, 0, 640, 440});
        page->takes = false;
        f.manager->AddChild(page);
    }
    // Makes a two-frame on/off button from kButtonStrip, 24 x 24 on screen, and adds it to parent
    // before returning it. Callers can then chain SetEnabled or SetVisible, or keep it as a
    // panel's cancel control; listener, when given, is where its changes go.
    CCOnOffButton* Button(CCPageObject* parent, int32_t id, CCPoint at, int32_t mode = kModeClick,
                          CCPageObject* listener = nullptr)
    {
        auto* b = new CCOnOffButton(id, at, kButtonStrip, 2, mode, 0, true, listener);
        parent->AddChild(b);
        return b;
    }
    // Turns the focus order into plain ids so that a whole order can be checked with one vector
    // comparison.
    std::vector<int32_t> OrderIds()
    {
        std::vector<int32_t> ids;
        for (CCPageObject* o : FocusOrder(*f.manager))
            ids.push_back(static_cast<int32_t>(o->id));
        return ids;
    }
};

TEST_F(KeyboardFixture, TabVisitsControlsInReadingOrderAndWrapsBothWays)
{
    // Placed out of order; 3 sits lower than 1 but on its line (its top lies
    // above 1's bottom), so it follows 1 by its left edge.
    Button(page, 2, {300, 100});
    Button(page, 1, {500, 10});
    Button(page, 3, {20, 20});
    // Button 4 is disabled and 5 is hidden. The label 6 and the read-only field 8 are added after
    // them, and none of these may appear in the order checked below.
    Button(page, 4, {20, 200})->SetEnabled(false, 48);
    Button(page, 5, {200, 200})->SetVisible(false);
    auto* label = new CCStaticTextCtrl(6, {20, 300, 200, 316}, nullptr);
    page->AddChild(label);
    auto* field = new CCTextCtrl(7, {300, 300, 500, 316}, 0);
    page->AddChild(field);
    auto* fixedText = new CCTextCtrl(8, {300, 350, 500, 366}, 0);
    fixedText->SetEditable(false);
    page->AddChild(fixedText);

    EXPECT_EQ(OrderIds(), (std::vector<int32_t>{3, 1, 2, 7}))
        << "no disabled, hidden, label or read-only field is a stop";

    const struct {
        bool forward;
        int32_t expected;
    } steps[] = {{true, 3}, {true, 1}, {true, 2}, {false, 1}, {false, 3}};
    for (const auto& step : steps) {
        CCPageObject* now = MoveKeyboardFocus(*f.manager, step.forward);
        ASSERT_NE(now, nullptr);
        EXPECT_EQ(static_cast<int32_t>(now->id), step.expected);
        EXPECT_EQ(f.manager->keyFocus, now);
    }
    EXPECT_EQ(f.window.editClient, nullptr) << "no field was reached yet";
    // From stop 3, the first stop, a backward step wraps to the last stop, the editable field 7.
    EXPECT_EQ(MoveKeyboardFocus(*f.manager, false), field) << "backwards around the start";
    EXPECT_NE(f.window.editClient, nullptr) << "a field reached by Tab is edited at once, as after a click";
    // From the field, which is the last stop, a forward step wraps back to button 3.
    EXPECT_EQ(static_cast<int32_t>(MoveKeyboardFocus(*f.manager, true)->id), 3) << "forwards around the end";
}

TEST_F(KeyboardFixture, SpaceAndReturnPressExactlyAsAClickInsideDoes)
{
    const struct {
        int32_t mode;
        int32_t key;
    } cases[] = {{kModeMomentary, kKeySpace},
                 {kModeToggle, kKeySpace},
                 {kModeClick, kKeyReturn},
                 {kModeSet, kKeyReturn},
                 {kModeClickHover, kKeySpace}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        // byMouse spans 100..124, so the click at 112,112 lands inside it. Both buttons have id
        // 20, so the change pairs each one sends compare equal.
        auto* byMouse = Button(page, 20, {100, 100}, c.mode);
        auto* byKey = Button(page, 20, {200, 100}, c.mode);
        // Two rounds compare a second press as well as the first, for example a toggle turning off
        // again. Only the first round must produce a change at all.
        for (int round = 0; round < 2; ++round) {
            page->seen.clear();
            ASSERT_TRUE(testing::Click(*f.manager, 112, 112));
            const auto clicked = page->Changes();
            page->seen.clear();
            SetKeyboardFocus(*f.manager, byKey);
            ASSERT_TRUE(HandleKeyboardKey(*f.manager, c.key));
            EXPECT_EQ(page->Changes(), clicked);
            if (round == 0)
                EXPECT_FALSE(clicked.empty());
            EXPECT_EQ(byKey->value, byMouse->value);
            EXPECT_EQ(byKey->pressed, 0) << "released again";
        }
        // Each case's pair is deleted before the next pair is made at the same positions.
        delete byMouse;
        delete byKey;
    }
    SetKeyboardFocus(*f.manager, nullptr);
    EXPECT_FALSE(HandleKeyboardKey(*f.manager, kKeySpace)) << "nothing focused: the page gets the key";
}

TEST_F(KeyboardFixture, AModalPanelKeepsTheFocusAndEscapePressesItsCancel)
{
    Button(page, 1, {20, 20});
    // Placed at 65,117 with the 509 x 206 background, the panel spans 65..574 by 117..323.
    auto* panel = new CCModalPanel({65, 117}, kPanelBackground, 1);
    f.manager->ShowModal(panel);
    // Child positions count from the panel's corner, so this button sits at 265,259 on the page.
    Button(panel, 144, {200, 142}, kModeClick, page);
    panel->cancelControl = Button(panel, 145, {300, 142}, kModeClick, page);
    // Button 1 on the page is left out of the order while the modal panel is shown.
    EXPECT_EQ(OrderIds(), (std::vector<int32_t>{144, 145}));
    // Three forward steps over two stops wrap at least once, and the focus must stay in the panel
    // throughout.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(MoveKeyboardFocus(*f.manager, true)->IsInSubtreeOf(panel));

    page->seen.clear();
    ASSERT_TRUE(HandleKeyboardKey(*f.manager, kKeyEscape));
    // Escape only sends the cancel button's click; the page is its listener, and the panel stays
    // open because nothing closes it.
    EXPECT_EQ(page->Changes(), (std::vector<std::pair<int32_t, int32_t>>{{145, 1}}))
        << "the cancel button's click, which its owner answers";
    EXPECT_EQ(f.manager->modal, panel);

    // With no cancel control set, the same key closes the panel and drops the keyboard focus.
    panel->cancelControl = nullptr;
    ASSERT_TRUE(HandleKeyboardKey(*f.manager, kKeyEscape));
    EXPECT_EQ(f.manager->modal, nullptr) << "without a cancel the panel closes as on a click outside";
    EXPECT_EQ(f.manager->keyFocus, nullptr);
    EXPECT_FALSE(HandleKeyboardKey(*f.manager, kKeyEscape)) << "no panel: the page gets the key";
}

TEST_F(KeyboardFixture, ArrowsMoveBetweenTickBoxesAndNeitherSelectNorDeleteARow)
{
    auto* table = new CCScrollingTable({29, 235, 599, 299}); // four rows seen
    table->SetColumnWidths({130, 440});
    // Each tick box is 10 x 10, one frame of the 20-pixel-wide strip.
    table->SetTickBoxes(12, kTickStrip, 2, {0, 2}, kModeToggle);
    table->rowsDeletable = 0;
    page->AddChild(table);
    // Row 1 gets no tick box and row 2 is disabled below, so the arrows must skip both.
    for (int i = 0; i < 7; ++i)
        table->AddRow({"Configuration", "Row " + std::to_string(i)}, 0, false, i != 1);
    table->SetRowEnabled(2, false);

    SetKeyboardFocus(*f.manager, table->Row(0)->TickBox());
    const struct {
        int32_t key;
        int16_t row;
    } moves[] = {{kKeyDown, 3}, {kKeyRight, 4}, {kKeyDown, 5}, {kKeyDown, 6}, {kKeyDown, 6},
                 {kKeyUp, 5},   {kKeyLeft, 4},  {kKeyUp, 3},   {kKeyUp, 0},   {kKeyUp, 0}};
    for (const auto& m : moves) {
        ASSERT_TRUE(HandleKeyboardKey(*f.manager, m.key));
        EXPECT_EQ(f.manager->keyFocus, table->Row(m.row)->TickBox()) << "to row " << m.row;
        // Rows 4 to 6 lie below the four rows seen, so reaching them must scroll them into sight.
        EXPECT_TRUE(TakesKeyboardFocus(f.manager->keyFocus)) << "scrolled into sight, row " << m.row;
    }
    // None of the arrow moves selected a row.
    EXPECT_EQ(table->selectedKey, -1);

    // The focus is back on row 0's tick box, so Space ticks it as a click would.
    ASSERT_TRUE(HandleKeyboardKey(*f.manager, kKeySpace));
    EXPECT_EQ(table->RowTicked(0), 1);
    EXPECT_TRUE(table->hasFocus) << "as after a click on the tick box";
    // The window would answer yes to any question, so a row that survives means the question was
    // never asked.
    f.window.answers = {true};
    CCMsg del(kMsgKeyDown, 46);
    f.manager->Dispatch(del);
    EXPECT_EQ(table->RowCount(), 7);
    EXPECT_TRUE(f.window.boxes.empty()) << "a table whose rows may not be deleted does not even ask";

    Button(page, 1, {20, 20});
    // The table was the page's first child, so its next sibling is the button just added.
    SetKeyboardFocus(*f.manager, page->firstChild->nextSibling);
    EXPECT_FALSE(HandleKeyboardKey(*f.manager, kKeyDown)) << "outside a table the arrows are the page's";
}

TEST_F(KeyboardFixture, WhatADisabledPanelOrRowHoldsIsNoStop)
{
    // A disabled container lets no click through to its children, so Tab
    // must not stop where Space would do nothing.
    auto* panel = new CCPanel(4096, {20, 20, 300, 80});
    page->AddChild(panel);
    Button(panel, 1, {0, 0});
    auto* table = new CCScrollingTable({29, 235, 599, 299});
    table->SetColumnWidths({130, 440});
    table->SetTickBoxes(12, kTickStrip, 2, {0, 2}, kModeToggle);
    page->AddChild(table);
    for (int i = 0; i < 2; ++i)
        table->AddRow({"Configuration", "Row " + std::to_string(i)});
    const int32_t firstTick = static_cast<int32_t>(table->Row(0)->TickBox()->id);
    const int32_t secondTick = static_cast<int32_t>(table->Row(1)->TickBox()->id);
    // All three are stops while the panel and the rows are enabled.
    ASSERT_EQ(OrderIds(), (std::vector<int32_t>{1, firstTick, secondTick}));

    // Disabling the panel removes button 1, and disabling row 0 removes its tick box, leaving only
    // row 1's.
    panel->SetEnabled(false, 48);
    table->SetRowEnabled(0, false); // an update already applied
    EXPECT_EQ(OrderIds(), (std::vector<int32_t>{secondTick}));
    EXPECT_FALSE(TakesKeyboardFocus(table->Row(0)->TickBox()));
}

} // namespace
} // namespace toolkit
