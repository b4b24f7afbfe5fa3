/*
 * Builds a scrolling list of rows. Each row is a panel holding an optional tick box and then text
 * cells. Rows are found by walking the children with dynamic_cast, matching on the row's key, so
 * every lookup is linear. AddRow stacks a new row below the others, starting from the first row's
 * current scrolled top, and Clear and DeleteSelectedRow delete rows, after which the extent is
 * recomputed so the scroll limits follow. The mouse wheel scrolls by one row, value changes from
 * tick boxes and cells are reported onward, and the Delete key removes the selected row.
 */
#include "toolkit/CCScrollingTable.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

namespace toolkit {

namespace {
constexpr int kVirtualKeyDelete = 46;
} // namespace

// ---- row and cell ------------------------------------------------------------

CCTableRowContainer::CCTableRowContainer(int16_t k, const CCRect& r) : CCPanel(r), key(k) {}

void CCTableRowContainer::OnDraw(CCDrawContext& ctx)
{
    // A selected row is marked by a faint band behind its cells.
    if (selected) {
        const uint8_t saved = ctx.alpha;
        // The band's alpha is scaled to 48/255 of the current alpha; for example, 255 becomes 48.
        // The saved alpha is restored so that the cells draw normally.
        ctx.alpha = static_cast<uint8_t>(ctx.alpha * 48 / 255);
        ctx.FillArea({128, 128, 128, 255}, {rect.left, rect.top, rect.right - 1, rect.bottom - 1});
        ctx.alpha = saved;
    }
}

// Answers the first on/off child, which AddRow puts in the row before its cells.
CCOnOffButton* CCTableRowContainer::TickBox() const
{
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (auto* b = dynamic_cast<CCOnOffButton*>(c))
            return b;
    return nullptr;
}

CCListBoxItem::CCListBoxItem(CCScrollingTable& t, int col, const CCRect& r, bool canEdit)
    : CCTextCtrl(static_cast<int32_t>(kNoId), r, 0), table(&t), column(col)
{
    editable = canEdit ? 1 : 0;
}

// ---- table -------------------------------------------------------------------

CCScrollingTable::CCScrollingTable(const CCRect& r) : CCScrollingContainer(kTableId, r) {}

void CCScrollingTable::SetTickBoxes(int32_t baseId, uint32_t stripId, int frameCount, CCPoint position, int32_t mode)
{
    tickBoxes = {baseId, stripId, frameCount, position, mode, 0, 0};
    if (CCBitmapCache* cache = GetBitmapCache()) {
        const CCPoint size = cache->GetSize(stripId);
        // One frame's width. For example, a strip 40 wide with 2 frames gives 20. If the cache is
        // missing, the width and height stay 0.
        tickBoxes.width = frameCount > 0 ? size.x / frameCount : 0;
        tickBoxes.height = size.y;
    }
}

CCTableRowContainer* CCScrollingTable::LastRow() const
{
    CCTableRowContainer* last = nullptr;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (auto* row = dynamic_cast<CCTableRowContainer*>(c))
            last = row;
    return last;
}

CCTableRowContainer* CCScrollingTable::Row(int16_t key) const
{
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (auto* row = dynamic_cast<CCTableRowContainer*>(c); row && row->key == key)
            return row;
    return nullptr;
}

int CCScrollingTable::RowCount() const
{
    int n = 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        n += dynamic_cast<CCTableRowContainer*>(c) ? 1 : 0;
    return n;
}

int16_t CCScrollingTable::AddRow(const std::vector<std::string>& texts, uint32_t editableColumns, bool notifyCells,
                                 bool withTickBox)
{
    const int rows = RowCount();
    CCTableRowContainer* last = LastRow();
    // Rows follow the first row's current (scrolled) top.
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (auto* row = dynamic_cast<CCTableRowContainer*>(c)) {
            // Rows scroll by moving, so the first row's top relative to the table follows the
            // scroll, and new rows line up with it.
            firstRowTop = row->rect.top - rect.top;
            break;
        }
    if (rows == 0)
        firstRowTop = offset.y;
    const int32_t width = rect.Width();
    // Example: rowHeight 16, 3 rows, first row at -32 gives y = -32 + 48 = 16.
    const int32_t y = firstRowTop + rowHeight * rows;
    // The key is one more than the last row's key, so deleting the last row lets its key be used
    // again.
    const auto key = static_cast<int16_t>(last ? last->key + 1 : 0);
    auto* row = new CCTableRowContainer(key, {0, y, width, y + rowHeight});
    AddChild(row);

    int32_t cellsLeft = 0;
    if (withTickBox && tickBoxes.stripId != 0) {
        // The tick box reports to the table, which passes its 514 on in OnMessage.
        row->AddChild(new CCOnOffButton(2 * tickBoxes.baseId, tickBoxes.position, tickBoxes.stripId,
                                        tickBoxes.frameCount, tickBoxes.mode, 0, true, this));
        // Cells start after one tick-box frame's width.
        cellsLeft = tickBoxes.width;
    }

    // Extra texts beyond columnCount are dropped; fewer texts give fewer cells.
    const int count = std::min<int>(static_cast<int>(texts.size()), columnCount);
    const bool byWidths = columnWidths.size() == static_cast<size_t>(columnCount);
    CCFont* cellFont = LookupFont(rowFont, "Arial");
    int32_t left = cellsLeft;
    for (int i = 0; i < count; ++i) {
        // Without one width per column the table is split in thirds. For example, a width of 300
        // with no tick box gives rights at 100 and 200.
        int32_t right = byWidths ? left + columnWidths[static_cast<size_t>(i)] : cellsLeft + (i + 1) * width / 3;
        // The row's last cell reaches the table's right edge.
        if (i == count - 1)
            right = width;
        // Bit i of editableColumns decides whether cell i can be edited.
        auto* cell = new CCListBoxItem(*this, i, {left, 0, right, rowHeight}, (editableColumns >> i) & 1u);
        cell->alignment = 0;
        cell->font = cellFont;
        cell->SetText(texts[static_cast<size_t>(i)], false);
        row->AddChild(cell);
        if (notifyCells) {
            CCMsg added(kMsgCellAdded);
            added.data = cell;
            added.sender = this;
            BubbleUp(added);
        }
        left = right;
    }
    // Recomputed so the scroll limit grows with the new row.
    RecomputeExtent();
    Invalidate(false);
    return key;
}

void CCScrollingTable::Clear()
{
    for (CCPageObject* c = firstChild; c;) {
        // The link is read before the row is deleted, since it can't be read afterwards.
        CCPageObject* next = c->nextSibling;
        if (dynamic_cast<CCTableRowContainer*>(c))
            delete c;
        c = next;
    }
    // The selection and the first-row position are reset along with the rows.
    selectedKey = -1;
    firstRowTop = 0;
    RecomputeExtent();
    Invalidate(false);
}

int32_t CCScrollingTable::RowTicked(int16_t key) const
{
    const CCTableRowContainer* row = Row(key);
    const CCOnOffButton* box = row ? row->TickBox() : nullptr;
    // A missing row or tick box answers 0.
    return box ? box->value : 0;
}

bool CCScrollingTable::RowEnabled(int16_t key) const
{
    const CCTableRowContainer* row = Row(key);
    return row && row->enabled;
}

void CCScrollingTable::SetRowEnabled(int16_t key, bool on)
{
    if (CCTableRowContainer* row = Row(key))
        row->SetEnabled(on);
}

void CCScrollingTable::SetRowFont(int16_t key, const CCFontSpec& description, const char* face)
{
    CCTableRowContainer* row = Row(key);
    if (!row)
        return;
    CCFont* f = LookupFont(description, face);
    for (CCPageObject* c = row->firstChild; c; c = c->nextSibling)
        if (dynamic_cast<CCListBoxItem*>(c))
            c->font = f;
    row->Invalidate(false);
}

void CCScrollingTable::SelectRow(int16_t key)
{
    // An unknown key leaves the current selection unchanged.
    if (!Row(key))
        return;
    selectedKey = key;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (auto* row = dynamic_cast<CCTableRowContainer*>(c)) {
            row->selected = row->key == key ? 1 : 0;
            for (CCPageObject* cell = row->firstChild; cell; cell = cell->nextSibling)
                if (auto* item = dynamic_cast<CCListBoxItem*>(cell))
                    item->selected = row->selected;
        }
    Invalidate(false);
}

void CCScrollingTable::DeleteSelectedRow()
{
    CCTableRowContainer* row = Row(selectedKey);
    CCPageServices* services = GetServices();
    // Nothing happens without a selected row, without services, or when the answer is no.
    if (!row || !services || !services->Ask("Are you sure you want to delete ?"))
        return;
    // The top is read before the delete, because the row is gone afterwards.
    const int32_t gapTop = row->rect.top;
    delete row;
    selectedKey = -1;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (dynamic_cast<CCTableRowContainer*>(c) && c->rect.top > gapTop)
            c->Offset(0, -rowHeight);
    RecomputeExtent();
    Invalidate(false);
}

bool CCScrollingTable::HandleMouse(CCMouseMsg& msg)
{
    if (!enabled || !IsShownAndVisible())
        return false;
    const bool inside = CControl::HitTest(msg.x, msg.y);
    switch (msg.type) {
    case kMsgPressQuery:
        if (!inside)
            return false;
        // A tick box or an editable cell takes the press; elsewhere the
        // table does, so that a click on the list does not move the window.
        for (CCPageObject* c = firstChild; c; c = c->nextSibling)
            if (c->Deliver(msg))
                return true;
        // The table claims the press itself when no child took it.
        msg.sender = this;
        return true;
    case kMsgLeftDown:
        // The table takes the focus and leaves the press to its rows.
        if (inside && !hasFocus)
            SetFocus(true);
        // Returns false so the press still reaches the rows.
        return false;
    case kMsgWheel:
        if (!inside)
            return false;
        // A positive wheel value moves the content down by one row, towards its start.
        ScrollBy(0, msg.param2 > 0 ? rowHeight : -rowHeight);
        return true;
    default:
        return false;
    }
}

bool CCScrollingTable::OnMessage(CCMsg& msg)
{
    if (msg.type == kMsgValueChanged) {
        // A 514 from a tick box or cell is passed on, and is not handled here.
        Report(msg);
        return true;
    }
    // Delete works only while the table has the focus and rowsDeletable is set.
    if (msg.type == kMsgKeyDown && msg.param1 == kVirtualKeyDelete && hasFocus && rowsDeletable) {
        DeleteSelectedRow();
        return true;
    }
    return false;
}

} // namespace toolkit
