/*
 * A list control holding its entries, the index of the first visible row and a leftover wheel
 * amount. The selection is the control's value, -1 for none. Clicks map a row to an index through
 * EntryAt, and SetValue scrolls a selection into view. Drawing paints only the visible rows and
 * highlights the one equal to the value.
 */
#include "toolkit/CCListBox.h"

#include "toolkit/CCDrawContext.h"
#include "toolkit/CCFont.h"

#include <algorithm>

namespace toolkit {

CCListBox::CCListBox(int32_t id, const CCRect& r, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CControl(id, r, kNone, kNone, kNone, l, mask)
{
    LoadBackground(backgroundId);
}

void CCListBox::SetEntries(std::vector<std::string> entries)
{
    m_entries = std::move(entries);
    m_first = 0;
    m_wheel = 0;
    // The range runs from -1 to the last index so that "none" is a legal value; with no entries it
    // is -1 to -1.
    SetRange(kNone, static_cast<int32_t>(m_entries.size()) - 1);
    // With one value in the range the control would not limit it: keep
    // "none" by hand.
    value = kNone;
    Invalidate(false);
}

int32_t CCListBox::VisibleRows() const
{
    // A partial row does not count, and a control shorter than one row still reports 1: 70 pixels
    // with 16-pixel rows gives 4.
    return rowHeight > 0 ? std::max(1, rect.Height() / rowHeight) : 1;
}

int32_t CCListBox::EntryAt(int32_t x, int32_t y) const
{
    if (!rect.Contains(x, y) || rowHeight <= 0)
        return kNone;
    // With m_first 3 and a click 40 pixels below the top with 16-pixel rows, the entry is 3 + 2 =
    // 5; rows past the last entry give -1.
    const int32_t index = m_first + (y - rect.top) / rowHeight;
    return index < static_cast<int32_t>(m_entries.size()) ? index : kNone;
}

void CCListBox::ScrollTo(int32_t first)
{
    // The first row may go no further than a full last page: 10 entries with 4 visible rows allow
    // at most 6; fewer entries than rows allow only 0.
    const int32_t last = std::max(0, static_cast<int32_t>(m_entries.size()) - VisibleRows());
    const int32_t next = std::clamp(first, 0, last);
    if (next == m_first)
        return;
    m_first = next;
    Invalidate(false);
}

void CCListBox::SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force)
{
    CControl::SetValue(v, notify, redraw, onlyThis, force);
    if (value == kNone)
        return;
    if (value < m_first)
        ScrollTo(value);
    else if (value >= m_first + VisibleRows())
        ScrollTo(value - VisibleRows() + 1);
}

void CCListBox::GetText(char* buffer, size_t capacity)
{
    const bool chosen = value >= 0 && value < static_cast<int32_t>(m_entries.size());
    CopyText(chosen ? m_entries[static_cast<size_t>(value)] : std::string(), buffer, capacity);
}

bool CCListBox::OnMouse(CCMouseMsg& msg)
{
    if (!enabled || !IsShownAndVisible() || !HitTest(msg.x, msg.y))
        return false;
    switch (msg.type) {
    case kMsgLeftDown: {
        const int32_t index = EntryAt(msg.x, msg.y);
        if (index != kNone)
            SetValueIfChanged(static_cast<float>(index), true, true, false);
        return true;
    }
    case kMsgWheel: {
        m_wheel += msg.param2;
        // Wheel amounts add up until they make whole notches, and the rest is kept: +200 gives one
        // notch and keeps 80. Division truncates toward zero, so negative rests are kept too.
        const int32_t notches = m_wheel / kWheelNotch;
        m_wheel -= notches * kWheelNotch;
        // A positive amount lowers the first row, scrolling up.
        ScrollTo(m_first - notches);
        return true;
    }
    default:
        return false;
    }
}

void CCListBox::OnDraw(CCDrawContext& ctx)
{
    if (fill)
        ctx.FillClip(*fill);
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    // One row more than VisibleRows is drawn, so the partial row below the last full one is shown
    // too.
    const int32_t end = std::min(static_cast<int32_t>(m_entries.size()), m_first + VisibleRows() + 1);
    for (int32_t i = m_first; i < end; ++i) {
        const int32_t top = rect.top + (i - m_first) * rowHeight;
        const CCRect row{rect.left, top, rect.right, top + rowHeight};
        CCFont* f = GetFont();
        if (i == value) {
            ctx.FillArea(selectionColour, {row.left, row.top, row.right - 1, row.bottom - 1});
            if (selectedFont)
                f = selectedFont;
        }
        if (f)
            f->DrawText(ctx, m_entries[static_cast<size_t>(i)],
                        {row.left + textInset, row.top, row.right - textInset, row.bottom}, alignment);
    }
}

} // namespace toolkit
