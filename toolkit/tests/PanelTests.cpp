// Panels, the modal panel's close modes, the scrolling table (keys,
// positions, columns, tick boxes, disabled rows, scrolling, deleting), the
// image viewer and the progress bar.
#include "toolkit/CCButtons.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/tests/ControlProbes.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace toolkit {
namespace {

using testing::MessageLog;
using testing::SolidImage;
using testing::ToolkitFixture;
using Changes = std::vector<std::pair<int32_t, int32_t>>;

// Tests panels, modal panel close modes, the scrolling table, the image viewer and the progress
// bar on a 640 x 440 window. PageFixture puts solid images into the loader under the resource
// numbers the tests pass: 302 as a 509 x 206 background, 5000 as a 20 x 10 tick strip and 165 as a
// 48 x 24 button strip. It also adds a full-window MessageLog page that records messages.
// TableFixture builds on that with a 570 x 109 table of two columns with tick boxes. Tests drive
// the manager through Dispatch or the Click and Release helpers, then check rects, values, screen
// pixels and the changes the page logged.
struct PageFixture : ::testing::Test {
    ToolkitFixture f{640, 440};
    MessageLog* page = nullptr;
    void SetUp() override
    {
        f.loader.Put(200, 1, SolidImage(640, 440, 0xFF303030));
        f.loader.Put(302, 1, SolidImage(509, 206, 0xFF505050));
        f.loader.Put(5000, 1, SolidImage(20, 10, 0xFFE0E0E0));
        f.loader.Put(165, 1, SolidImage(48, 24, 0xFF20A020));
        page = new MessageLog({0, 0, 640, 440});
        f.manager->AddChild(page);
    }
};

// ---- panels ------------------------------------------------------------------

TEST_F(PageFixture, APanelMadeAtACornerTakesItsBackgroundsSize)
{
    // Made from a corner, the panel takes the background's size: 65 + 509 = 574 across and 117 +
    // 206 = 323 down.
    auto* panel = new CCPanel(CCPoint{65, 117}, 302);
    page->AddChild(panel);
    EXPECT_EQ(panel->rect, (CCRect{65, 117, 574, 323}));
    EXPECT_EQ(panel->controlId, static_cast<int32_t>(kNoId));
    // 100,150 lies inside the panel, and nothing else there answers the query.
    CCMouseMsg query(kMsgPressQuery, 100, 150);
    EXPECT_FALSE(f.manager->Dispatch(query)) << "a panel does not take the mouse by default";
    panel->SetTakesMouse(true);
    CCMouseMsg again(kMsgPressQuery, 100, 150);
    EXPECT_TRUE(f.manager->Dispatch(again));
    EXPECT_EQ(again.sender, panel);

    const CCColour red{200, 0, 0, 255}, blue{0, 0, 200, 255};
    // Both panels cover 0..20 at the origin, and filled is added after behind, so it is on top at
    // pixel 5,5. Red 200 shows there as 0xC8, and once its fill is removed behind's blue 200 shows
    // instead.
    auto* behind = new CCPanel(6, {0, 0, 20, 20});
    behind->SetFill(&blue);
    page->AddChild(behind);
    auto* filled = new CCPanel(7, {0, 0, 20, 20});
    page->AddChild(filled);
    filled->SetFill(&red);
    f.manager->RedrawAll();
    EXPECT_EQ(f.Pixel(5, 5), 0xFFC80000u);
    filled->SetFill(nullptr);
    f.manager->RedrawAll();
    EXPECT_EQ(f.Pixel(5, 5), 0xFF0000C8u) << "no fill: what is behind shows";
}

// The login panel's shape: a modal panel with a button in it.
TEST_F(PageFixture, ModalCloseModes)
{
    // The button sits at 200,142 from the panel's corner, so it spans 265..289 by 259..283 on the
    // page; 275,270 falls on it. Modes 0, 1 and 2 differ only in what a press on an empty spot
    // inside does.
    struct Case {
        int mode;
        int x, y;          // where the click lands
        bool claimedPress; // the press query is answered
        bool closes;
        int32_t buttonValue;
    } cases[] = {
        {0, 300, 300, true, true, 0},  // empty spot inside: an unhandled click closes
        {0, 10, 10, true, true, 0},    // outside
        {0, 275, 270, true, false, 1}, // on the button
        {1, 300, 300, true, false, 0}, // the panel's background keeps it open
        {1, 10, 10, true, true, 0},    // outside closes in every mode
        {1, 275, 270, true, false, 1}, {2, 300, 300, true, true, 0},
        {2, 10, 10, true, true, 0},    {2, 275, 270, true, false, 1},
    };
    for (const Case& c : cases) {
        auto* panel = new CCModalPanel({65, 117}, 302, c.mode);
        // A toggle button whose changes go to the page, so a hit on it flips value from 0 to 1.
        auto* remember = new CCOnOffButton(146, {200, 142}, 165, 2, kModeToggle, 0, true, page);
        panel->AddChild(remember);
        f.manager->ShowModal(panel);
        page->seen.clear();
        CCMouseMsg query(kMsgPressQuery, c.x, c.y);
        const bool claimed = f.manager->Dispatch(query);
        EXPECT_EQ(claimed, c.claimedPress) << "mode " << c.mode << " at " << c.x << "," << c.y;
        // While a panel is open every press is claimed, so that the click
        // reaches the close rules instead of moving the window.
        CCMouseMsg down(kMsgLeftDown, c.x, c.y);
        f.manager->Dispatch(down);
        // A panel that closes does so on the press itself, so the release is only sent while it is
        // still open.
        if (f.manager->modal) {
            // For a hit on the button the value is still 0 here; a toggle changes on release, not
            // on press.
            EXPECT_EQ(remember->value, c.buttonValue - (c.buttonValue ? 1 : 0)) << "not before the release";
            testing::Release(*f.manager, c.x, c.y);
            EXPECT_EQ(remember->value, c.buttonValue) << "mode " << c.mode;
        }
        EXPECT_EQ(f.manager->modal == nullptr, c.closes) << "mode " << c.mode << " at " << c.x << "," << c.y;
        if (c.closes) {
            // The last message the page saw must be the notice that the panel closed.
            EXPECT_EQ(page->seen.back().type, kMsgModalClosed);
        } else {
            // A panel kept open is closed here so that each case starts with none shown.
            f.manager->ShowModal(nullptr);
        }
    }
}

TEST_F(PageFixture, KeysReachNoControlWhileAPanelIsOpen)
{
    page->takes = false;
    // While the panel is open, a key that would otherwise reach a control is answered by nothing
    // and logged by no one.
    f.manager->ShowModal(new CCModalPanel({65, 117}, 302, 1));
    page->seen.clear();
    CCMsg key(kMsgKeyDown, 46);
    EXPECT_FALSE(f.manager->Dispatch(key));
    EXPECT_TRUE(page->seen.empty());
}

// ---- scrolling table -----------------------------------------------------------

struct TableFixture : PageFixture {
    CCScrollingTable* table = nullptr;
    void SetUp() override
    {
        PageFixture::SetUp();
        // The table is 570 wide and 109 high. Its rows are 16 high, so a little under seven fit.
        table = new CCScrollingTable({29, 235, 599, 344});
        table->SetColumnWidths({130, 440});
        table->SetRowFont({1, 0, 10, 0, {32, 32, 32, 255}});
        // A tick box is one 10 x 10 frame of strip 5000, offset 0 across and 2 down in its row.
        // Row 2, whose top is 235 + 32, thus gets a box at 29,269 to 39,279.
        table->SetTickBoxes(12, 5000, 2, {0, 2}, kModeToggle);
        page->AddChild(table);
    }
    // Collects the text cells of a row, moved so that they are relative to the table's left edge
    // and the row's top. A missing key gives an empty list.
    std::vector<CCRect> Cells(int16_t key) const
    {
        std::vector<CCRect> out;
        const CCTableRowContainer* row = table->Row(key);
        for (CCPageObject* c = row ? row->firstChild : nullptr; c; c = c->nextSibling)
            if (dynamic_cast<CCListBoxItem*>(c))
                out.push_back(c->rect.Offset(-table->rect.left, -row->rect.top));
        return out;
    }
    // Integer centre of a row's tick box; row 2 gives 34,274. The row must have a tick box, since
    // the pointer is used without a check.
    CCPoint TickCentre(int16_t key) const
    {
        const CCOnOffButton* box = table->Row(key)->TickBox();
        return {(box->rect.left + box->rect.right) / 2, (box->rect.top + box->rect.bottom) / 2};
    }
};

TEST_F(TableFixture, RowsFollowEachOtherWithKeysFromZero)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table->AddRow({"Firmware", "Update " + std::to_string(i)}), i);
    const CCTableRowContainer* fourth = table->Row(3);
    ASSERT_NE(fourth, nullptr);
    // Row tops are 16 apart, so key 3 sits 48 below key 0 and spans the table's full width.
    EXPECT_EQ(fourth->rect.top - table->Row(0)->rect.top, 48);
    EXPECT_EQ(fourth->rect, (CCRect{29, 235 + 48, 599, 235 + 64}));
    EXPECT_EQ(table->RowCount(), 4);
    EXPECT_EQ(table->controlId, 1);
}

TEST_F(TableFixture, ColumnsSpanTheirWidthsAndTheLastCellReachesTheEdge)
{
    // With a tick box, both cells move 10 right, the box's width. The last cell always ends at 570
    // whatever its listed width; no widths gives thirds of 570, 190 each. One text spans the row,
    // and a text beyond the column count is dropped.
    struct Case {
        std::vector<int32_t> widths;
        std::vector<std::string> texts;
        bool tick;
        std::vector<CCRect> cells; // relative to the row
    } cases[] = {
        {{130, 440}, {"Firmware", "1.2.3"}, false, {{0, 0, 130, 16}, {130, 0, 570, 16}}},
        {{130, 440}, {"Firmware", "1.2.3"}, true, {{10, 0, 140, 16}, {140, 0, 570, 16}}},
        {{130, 100}, {"a", "b"}, false, {{0, 0, 130, 16}, {130, 0, 570, 16}}},
        {{}, {"a", "b"}, false, {{0, 0, 190, 16}, {190, 0, 570, 16}}},     // thirds
        {{130, 440}, {"A notice for everyone"}, false, {{0, 0, 570, 16}}}, // one cell
        {{130, 440}, {"a", "b", "dropped"}, false, {{0, 0, 130, 16}, {130, 0, 570, 16}}},
    };
    for (const Case& c : cases) {
        table->Clear();
        table->SetColumnWidths(c.widths);
        const int16_t key = table->AddRow(c.texts, 0, false, c.tick);
        EXPECT_EQ(Cells(key), c.cells);
        EXPECT_EQ(table->Row(key)->TickBox() != nullptr, c.tick);
    }
}

TEST_F(TableFixture, TickBoxesReportTheirIdAndTheRowKnowsItsTick)
{
    // Row 1 is made without a tick box, so only rows 0 and 2 have one.
    table->AddRow({"Firmware", "New firmware"});
    table->AddRow({"A notice"}, 0, false, false);
    table->AddRow({"Configuration", "Presets"});
    const CCOnOffButton* box = table->Row(2)->TickBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->controlId, 24);
    EXPECT_EQ(box->rect, (CCRect{29, 235 + 34, 39, 235 + 44}));
    // The box reports to the table, which passes the change on to the page with the box still as
    // sender.
    EXPECT_EQ(box->listener, table);

    page->seen.clear();
    const CCPoint at = TickCentre(2);
    ASSERT_TRUE(testing::Click(*f.manager, at.x, at.y));
    EXPECT_EQ(page->Changes(), (Changes{{24, 1}}));
    EXPECT_EQ(page->seen.back().sender, box) << "passed on unchanged";
    EXPECT_EQ(table->RowTicked(2), 1);
    EXPECT_EQ(table->RowTicked(0), 0);
    EXPECT_EQ(table->RowTicked(1), 0) << "a notice row has no tick box";

    // A disabled row takes no click; keys that are not there change nothing.
    table->SetRowEnabled(0, false);
    EXPECT_FALSE(table->RowEnabled(0));
    const CCPoint first = TickCentre(0);
    page->seen.clear();
    testing::Click(*f.manager, first.x, first.y);
    EXPECT_TRUE(page->Changes().empty());
    EXPECT_EQ(table->RowTicked(0), 0);
    // Key 99 does not exist: queries on it give 0 and false, and setting or selecting it changes
    // nothing, so the selection stays at 1.
    EXPECT_EQ(table->RowTicked(99), 0);
    EXPECT_FALSE(table->RowEnabled(99));
    table->SetRowEnabled(99, false);
    table->SelectRow(1);
    table->SelectRow(99);
    EXPECT_EQ(table->selectedKey, 1);
}

TEST_F(TableFixture, AClickOnTheListIsTheTablesNotTheWindowsAndGivesItFocus)
{
    table->AddRow({"Firmware", "New firmware"});
    // 243 lies in row 0 (235..251), and 300 is in its second, text cell.
    ASSERT_TRUE(testing::Click(*f.manager, 300, 243)) << "a text cell: the table takes the press";
    EXPECT_TRUE(table->hasFocus);
    EXPECT_EQ(f.manager->focus, table);
    EXPECT_EQ(table->RowTicked(0), 0);
    const CCPoint at = TickCentre(0);
    ASSERT_TRUE(testing::Click(*f.manager, at.x, at.y)) << "with the focus on the table, ticks still work";
    EXPECT_EQ(table->RowTicked(0), 1);
}

TEST_F(TableFixture, ScrollingStopsAtBothEndsAndHiddenRowsCannotBeHit)
{
    for (int i = 0; i < 10; ++i)
        table->AddRow({"Firmware", "Row " + std::to_string(i)});
    // Ten 16-pixel rows make 160 pixels against 109 seen, so the content can scroll 51. The rows
    // never overflow sideways.
    EXPECT_EQ(table->MaxScroll().y, 160 - 109);
    EXPECT_EQ(table->MaxScroll().x, 0);
    CCScroller* vertical = table->Scroller(true);
    ASSERT_NE(vertical, nullptr);
    EXPECT_TRUE(vertical->Needed());
    EXPECT_FALSE(table->Scroller(false)->Needed());
    // The vertical scroller is 15 pixels wide, just right of the table.
    EXPECT_EQ(vertical->rect, (CCRect{599, 235, 614, 344}));

    struct Step {
        int wheel;
        int offset;
    } steps[] = {{-120, -16}, {-120, -32}, {-120, -48}, {-120, -51}, {-120, -51},
                 {120, -35},  {120, -19},  {120, -3},   {120, 0},    {120, 0}};
    for (const Step& s : steps) {
        CCMouseMsg wheel(kMsgWheel, 300, 300);
        wheel.param2 = s.wheel;
        EXPECT_TRUE(f.manager->Dispatch(wheel));
        EXPECT_EQ(table->ScrollOffset().y, s.offset);
        EXPECT_EQ(table->Row(0)->rect.top, 235 + s.offset);
    }
    table->ScrollBy(0, -1);
    EXPECT_EQ(table->ScrollOffset().y, -16) << "a step of one is one row";

    // Scrolled to the end, row 0's tick box lies above the table: not hit.
    table->ScrollTo(0, 51);
    const CCPoint hidden = TickCentre(0);
    ASSERT_LT(hidden.y, table->rect.top);
    testing::Click(*f.manager, hidden.x, hidden.y);
    EXPECT_EQ(table->RowTicked(0), 0);

    // The scroller's first button scrolls back one row.
    ASSERT_TRUE(testing::Click(*f.manager, 605, 240));
    EXPECT_EQ(table->ScrollOffset().y, -35);
    EXPECT_GT(vertical->thumbPosition, 0);

    table->Clear();
    EXPECT_EQ(table->RowCount(), 0);
    EXPECT_EQ(table->ScrollOffset().y, 0);
    EXPECT_FALSE(vertical->Needed());
    EXPECT_EQ(table->AddRow({"again"}), 0) << "keys start again at 0";
}

TEST_F(TableFixture, HiddenWhileRebuiltAndShownAgain)
{
    // Rows are rebuilt while hidden; the scroller is hidden and shown along with the table.
    table->SetVisible(false);
    table->Clear();
    for (int i = 0; i < 8; ++i)
        table->AddRow({"Firmware", "Row"});
    const CCPoint at = TickCentre(3);
    EXPECT_FALSE(testing::Click(*f.manager, at.x, at.y)) << "a hidden table takes no click";
    EXPECT_FALSE(table->Scroller(true)->visible);
    table->SetVisible(true);
    EXPECT_TRUE(table->Scroller(true)->visible);
    EXPECT_TRUE(testing::Click(*f.manager, at.x, at.y));
    EXPECT_EQ(table->RowTicked(3), 1);
}

TEST_F(TableFixture, DeleteKeyAsksBeforeRemovingTheSelectedRow)
{
    page->takes = false;
    for (int i = 0; i < 3; ++i)
        table->AddRow({"Firmware", "Row " + std::to_string(i)});
    table->SelectRow(1);
    // The click gives the table focus. The row deleted below is key 1, so SelectRow(1) is still
    // the selection here.
    ASSERT_TRUE(testing::Click(*f.manager, 300, 243));
    ASSERT_TRUE(table->hasFocus);

    f.window.answers = {false};
    CCMsg del(kMsgKeyDown, 46);
    f.manager->Dispatch(del);
    ASSERT_EQ(f.window.boxes.size(), 1u);
    EXPECT_EQ(f.window.boxes[0].text, "Are you sure you want to delete ?");
    EXPECT_EQ(f.window.boxes[0].kind, CCMessageBoxKind::Question);
    EXPECT_EQ(table->RowCount(), 3) << "No keeps the row";

    f.window.answers = {true};
    CCMsg again(kMsgKeyDown, 46);
    f.manager->Dispatch(again);
    EXPECT_EQ(table->RowCount(), 2);
    EXPECT_EQ(table->Row(1), nullptr);
    // Keys are not renumbered: key 2 keeps its key and moves up into the freed 16-pixel slot.
    EXPECT_EQ(table->Row(2)->rect.top, 235 + 16) << "the rows below move up";
    EXPECT_EQ(table->selectedKey, -1);
}

TEST_F(TableFixture, CellsCanAnnounceThemselvesAndBeEdited)
{
    page->seen.clear();
    // With these arguments both cells post kMsgCellAdded to the page. The second cell, past the
    // 130-wide first column, opens an edit session on a click.
    table->AddRow({"name", "value"}, 0x2, true, false);
    int added = 0;
    for (const auto& e : page->seen)
        added += e.type == kMsgCellAdded;
    EXPECT_EQ(added, 2);
    ASSERT_TRUE(testing::Click(*f.manager, 400, 243)) << "the editable second cell";
    EXPECT_NE(f.window.editClient, nullptr);
    EXPECT_EQ(f.window.editPlacement.text, "value");
}

// ---- image viewer ------------------------------------------------------------------

// A tiny image format for the loader: 'I', width, height, then straight
// ARGB pixels; anything else does not decode.
bool DecodeTiny(const uint8_t* data, size_t size, CCDecodedImage& out)
{
    // Needs the three header bytes before reading width and height.
    if (size < 3 || data[0] != 'I')
        return false;
    out.width = data[1];
    out.height = data[2];
    // The size must match exactly: a 60 x 60 image is 3 + 14400 bytes, so the halved copy fails
    // here.
    if (size != 3 + 4u * out.width * out.height)
        return false;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    // Tiny writes each pixel low byte first, so this copy gives back the same value on a
    // little-endian host.
    std::memcpy(out.pixels.data(), data + 3, out.pixels.size() * 4);
    out.hasAlpha = true;
    return true;
}

std::vector<uint8_t> Tiny(int w, int h, uint32_t argb)
{
    // Width and height are stored in one byte each, so neither can exceed 255.
    std::vector<uint8_t> bytes{'I', static_cast<uint8_t>(w), static_cast<uint8_t>(h)};
    for (int i = 0; i < w * h; ++i)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<uint8_t>(argb >> (8 * b)));
    return bytes;
}

TEST_F(PageFixture, ImageViewerShowsAGoodImageAndNothingForBadOnes)
{
    f.loader.decoder = DecodeTiny;
    // A white panel under the viewer shows through wherever the viewer draws nothing.
    auto* back = new CCPanel(9, {19, 65, 59, 105});
    const CCColour white{255, 255, 255, 255};
    back->SetFill(&white);
    page->AddChild(back);
    auto* viewer = new CCImageViewer(129, {19, 65, 59, 105});
    page->AddChild(viewer);
    // The 60 x 60 image is larger than the 40 x 40 viewer, which is why it is cut at the viewer's
    // edge below.
    const auto good = Tiny(60, 60, 0xFF0000FF);
    const auto translucent = Tiny(10, 10, 0x80FF0000);
    std::vector<uint8_t> damaged = good;
    damaged.resize(damaged.size() / 2);

    struct Case {
        const std::vector<uint8_t>* bytes;
        bool shown;
        uint32_t atCorner; // pixel at the viewer's top-left
    } cases[] = {
        {&good, true, 0xFF0000FFu},        {nullptr, false, 0xFFFFFFFFu}, {&damaged, false, 0xFFFFFFFFu},
        {&translucent, true, 0xFFFD7E7Eu}, // half red over white, premultiplied once: no fringe
        {&good, true, 0xFF0000FFu},
    };
    for (const Case& c : cases) {
        const bool shown = c.bytes ? viewer->SetImage(c.bytes->data(), c.bytes->size()) : viewer->SetImage(nullptr, 0);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(viewer->HasImage(), c.shown);
        f.manager->RedrawAll();
        // Colour channels only: the blend's own rounding may leave the
        // alpha of a translucent pixel over an opaque one at 254.
        EXPECT_EQ(f.Pixel(19, 65) & 0xFFFFFF, c.atCorner & 0xFFFFFF) << std::hex << f.Pixel(19, 65);
    }
    // The picture is cut at the viewer's edge, not drawn past it.
    EXPECT_EQ(f.Pixel(58, 104), 0xFF0000FFu);
    // x 59 is the viewer's exclusive right edge, past the white panel too.
    EXPECT_EQ(f.Pixel(59, 104), 0xFF000000u) << "the buffer's own black";
    CCMouseMsg query(kMsgPressQuery, 30, 80);
    EXPECT_FALSE(f.manager->Dispatch(query)) << "a picture takes no press";
}

// ---- progress bar -------------------------------------------------------------------

TEST_F(PageFixture, ProgressBarShowsItsShareOfTheBar)
{
    f.loader.Put(203, 1, SolidImage(209, 18, 0xFF202020));
    f.loader.Put(202, 1, SolidImage(201, 10, 0xFF30A0F0));
    // The frame is 209 x 18, and the bar fills up to 201 pixels for values 0 to 100.
    auto* bar = new CCSimpleProgress(0, {40, 206}, 203, 202, 0, 100);
    page->AddChild(bar);
    EXPECT_EQ(bar->rect, (CCRect{40, 206, 249, 224}));
    struct Case {
        int value;
        int width;
    } cases[] = {{0, 0}, {50, 100}, {100, 201}, {150, 201}, {-20, 0}, {1, 2}};
    for (const Case& c : cases) {
        bar->SetValueIfChanged(static_cast<float>(c.value), false);
        EXPECT_EQ(bar->BarWidth(), c.width) << "value " << c.value;
        f.manager->RedrawAll();
        // The bar sits 4 pixels in from the frame's edges.
        const int left = 44, y = 215;
        if (c.width > 0) {
            EXPECT_EQ(f.Pixel(left + c.width - 1, y), 0xFF30A0F0u) << "value " << c.value;
        }
        // The first pixel past the filled part shows the frame colour, which also holds for width
        // 0.
        EXPECT_EQ(f.Pixel(left + c.width, y), 0xFF202020u) << "value " << c.value;
        EXPECT_EQ(f.Pixel(41, 207), 0xFF202020u) << "the frame is always there";
    }
}

} // namespace
} // namespace toolkit
