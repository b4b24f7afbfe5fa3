/*
 * Scrolls a panel's children by moving each of them, and keeps two scroll bars in step. The offset
 * is clamped to between -maxScroll and 0. RecomputeExtent measures the children in content
 * coordinates and derives maxScroll from them. MoveContent applies the offset and ends by calling
 * Follow on each scroller, which maps the offset to a thumb position. Mouse presses on a scroller
 * come back to the panel as ScrollBy or ScrollTo. The panel and its scrollers hold pointers to
 * each other, and each destructor clears the other side's link.
 */
#include "toolkit/CCScrolling.h"

#include "toolkit/CCBitmap.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

#include <algorithm>

namespace toolkit {

// ---- scrolling panel ---------------------------------------------------------

CCScrollingPanel::CCScrollingPanel(int32_t id, const CCRect& r, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CCPanel(id, r, backgroundId, l, mask), visibleWidth(r.Width()), visibleHeight(r.Height())
{
    // Children are drawn and hit only inside the panel's rect.
    clipsChildren = 1;
}

CCScrollingPanel::~CCScrollingPanel()
{
    for (CCScroller*& s : m_scrollers)
        if (s) {
            // The link is cut first so that the scroller's destructor does not write into
            // m_scrollers while this loop walks it.
            s->m_panel = nullptr;
            CCScroller* gone = s;
            s = nullptr;
            delete gone; // unlinks itself from the parent
        }
}

void CCScrollingPanel::OnLayout()
{
    // Layout runs again after every move; the scrollers are made once.
    if (m_scrollers[0] || !parent)
        return;
    // The scrollers live in the parent, so they are placed in the parent's coordinates. For a
    // panel at local (10,10,210,110), the horizontal bar gets {10,110,210,125} and the vertical
    // bar gets {210,10,225,110}.
    const CCRect local = rect.Offset(-parent->rect.left, -parent->rect.top);
    m_scrollers[0] =
        new CCScroller(*this, false, {local.left, local.bottom, local.right, local.bottom + kScrollerThickness});
    m_scrollers[1] =
        new CCScroller(*this, true, {local.right, local.top, local.right + kScrollerThickness, local.bottom});
    parent->AddChild(m_scrollers[0]);
    parent->AddChild(m_scrollers[1]);
    // Run once the scrollers exist, so that they take up the initial limits through MoveContent.
    RecomputeExtent();
}

void CCScrollingPanel::OnChildAdded(CCPageObject*)
{
    RecomputeExtent();
}

void CCScrollingPanel::RecomputeExtent()
{
    extent = {};
    bool any = false;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling) {
        // This removes both the panel origin and the scroll. For example, with the panel top at
        // 100, offset.y -40 and a child top of 80, the child's content top is 80-100+40 = 20.
        const CCRect r = c->rect.Offset(-rect.left - offset.x, -rect.top - offset.y);
        // The first child seeds the extent, so empty space at the origin is not counted. With no
        // children the extent stays empty.
        extent = any ? extent.United(r) : r;
        any = true;
    }
    visibleWidth = rect.Width();
    visibleHeight = rect.Height();
    // Example: extent.bottom 300, extraHeight 0 and visibleHeight 100 give maxScroll.y 200.
    // Content smaller than the view gives 0.
    maxScroll = {std::max(0, extent.right + extraWidth - visibleWidth),
                 std::max(0, extent.bottom + extraHeight - visibleHeight)};
    // Pulls the current offset back inside the new limits, for instance after rows were removed.
    MoveContent(offset);
}

void CCScrollingPanel::MoveContent(CCPoint to)
{
    to.x = std::clamp(to.x, -maxScroll.x, 0);
    // Example: with maxScroll.y 200, a requested y of -250 becomes -200 and a positive y becomes
    // 0.
    to.y = std::clamp(to.y, -maxScroll.y, 0);
    const int32_t dx = to.x - offset.x;
    const int32_t dy = to.y - offset.y;
    if (dx != 0 || dy != 0) {
        // The children are moved with drawing off, then drawn once.
        CCPageManager* manager = GetManager();
        const uint8_t wasDrawable = manager ? manager->drawable : 0;
        if (manager)
            manager->SetDrawable(false);
        for (CCPageObject* c = firstChild; c; c = c->nextSibling)
            c->Offset(dx, dy);
        if (manager)
            manager->SetDrawable(wasDrawable != 0);
        offset = to;
        Invalidate(false);
    }
    // Runs even when nothing moved, so the scrollers take up changed limits.
    for (CCScroller* s : m_scrollers)
        if (s)
            s->Follow();
}

void CCScrollingPanel::ScrollBy(int32_t dx, int32_t dy)
{
    if (dx == 1 || dx == -1)
        dx *= firstChild ? firstChild->rect.Width() : 1;
    if (dy == 1 || dy == -1)
        dy *= firstChild ? firstChild->rect.Height() : 1;
    MoveContent({offset.x + dx, offset.y + dy});
}

void CCScrollingPanel::ScrollTo(int32_t x, int32_t y)
{
    // Content position x appears at the left edge when the offset is -x.
    MoveContent({-x, -y});
}

void CCScrollingPanel::SetVisible(bool on)
{
    CCPanel::SetVisible(on);
    // The scrollers are children of the parent, not of the panel, so they are shown and hidden
    // here.
    for (CCScroller* s : m_scrollers)
        if (s)
            s->SetVisible(on);
}

void CCScrollingPanel::OnDraw(CCDrawContext& ctx)
{
    if (fill)
        ctx.FillClip(*fill);
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top}, {0, 0}, {visibleWidth, visibleHeight});
}

// ---- scroller ------------------------------------------------------------------

CCScroller::CCScroller(CCScrollingPanel& panel, bool isVertical, const CCRect& r)
    : CControl(isVertical ? CCScrollingPanel::kVerticalScrollerId : CCScrollingPanel::kHorizontalScrollerId, r, 0, 0,
               0),
      vertical(isVertical ? 1 : 0), m_panel(&panel)
{
    if (CCBitmapCache* cache = GetBitmapCache()) {
        m_first = cache->GetBitmap(vertical ? kUpButton : kLeftButton, true);
        m_second = cache->GetBitmap(vertical ? kDownButton : kRightButton, true);
        m_thumb = cache->GetBitmap(vertical ? kVerticalThumb : kHorizontalThumb, true);
    }
}

CCScroller::~CCScroller()
{
    // Clears the panel's slot so the panel does not keep a pointer to a deleted scroller.
    if (m_panel)
        for (CCScroller*& s : m_panel->m_scrollers)
            if (s == this)
                s = nullptr;
    if (CCBitmapCache* cache = GetBitmapCache())
        for (CCBitmap* b : {m_first, m_second, m_thumb})
            if (b)
                cache->Release(b);
}

bool CCScroller::Needed() const
{
    // With no panel, or nothing to scroll this way, the bar is neither drawn nor hit.
    return m_panel && (vertical ? m_panel->maxScroll.y : m_panel->maxScroll.x) > 0;
}

int32_t CCScroller::ThumbLength() const
{
    if (m_thumb)
        return vertical ? m_thumb->height : m_thumb->width;
    // Without a thumb bitmap the plain thumb is 19 pixels long.
    return 19;
}

void CCScroller::Follow()
{
    const int32_t scrolled = m_panel ? -(vertical ? m_panel->offset.y : m_panel->offset.x) : 0;
    const int32_t limit = m_panel ? (vertical ? m_panel->maxScroll.y : m_panel->maxScroll.x) : 0;
    // Example: a bar 100 long with two 16-pixel buttons and a 19-pixel thumb gives a travel of 49.
    thumbTravel = std::max(0, Length() - 2 * kButtonSize - ThumbLength());
    // 64-bit arithmetic keeps the product from overflowing. For example, 100 scrolled of a 200
    // limit with a travel of 49 places the thumb at 24.
    thumbPosition = limit > 0 ? static_cast<int32_t>(int64_t(thumbTravel) * scrolled / limit) : 0;
    position = static_cast<uint16_t>(std::clamp(scrolled, 0, 65535));
    Invalidate(false);
}

CCRect CCScroller::ThumbRect() const
{
    const int32_t start = kButtonSize + thumbPosition;
    const int32_t len = ThumbLength();
    if (vertical)
        return {rect.left, rect.top + start, rect.right, rect.top + start + len};
    return {rect.left + start, rect.top, rect.left + start + len, rect.bottom};
}

bool CCScroller::HitTest(int32_t x, int32_t y)
{
    return Needed() && CControl::HitTest(x, y);
}

bool CCScroller::OnMouse(CCMouseMsg& msg)
{
    if (!m_panel)
        return false;
    // A track press pages by the panel's visible size in this direction.
    const int32_t step = vertical ? m_panel->rect.Height() : m_panel->rect.Width();
    switch (msg.type) {
    case kMsgLeftDown: {
        if (!HitTest(msg.x, msg.y))
            return false;
        const int32_t at = Along(msg);
        const CCRect thumb = ThumbRect();
        const int32_t thumbStart = vertical ? thumb.top - rect.top : thumb.left - rect.left;
        // The first button moves the content towards its start (+1 step); the second moves it
        // towards its end (-1).
        if (at < kButtonSize)
            m_panel->ScrollBy(vertical ? 0 : 1, vertical ? 1 : 0);
        else if (at >= Length() - kButtonSize)
            m_panel->ScrollBy(vertical ? 0 : -1, vertical ? -1 : 0);
        else if (at < thumbStart)
            m_panel->ScrollBy(vertical ? 0 : step, vertical ? step : 0);
        else if (at >= thumbStart + ThumbLength())
            m_panel->ScrollBy(vertical ? 0 : -step, vertical ? -step : 0);
        else {
            m_dragging = true;
            // Remembers where inside the thumb it was grabbed, so that the thumb does not jump to
            // the pointer.
            m_grab = at - thumbStart;
        }
        return true;
    }
    case kMsgMouseMove: {
        if (!m_dragging || thumbTravel <= 0)
            return false;
        // Example: with a travel of 49, a limit of 200 and a thumb at 24, the drag scrolls to
        // 24*200/49 = 97.
        const int32_t thumbAt = std::clamp(Along(msg) - m_grab - kButtonSize, 0, thumbTravel);
        const int32_t limit = vertical ? m_panel->maxScroll.y : m_panel->maxScroll.x;
        const int32_t to = static_cast<int32_t>(int64_t(thumbAt) * limit / thumbTravel);
        if (vertical)
            m_panel->ScrollTo(-m_panel->offset.x, to);
        else
            m_panel->ScrollTo(to, -m_panel->offset.y);
        // Not consumed, so the move still reaches others.
        return false;
    }
    case kMsgLeftUp:
        if (!m_dragging)
            return false;
        m_dragging = false;
        return true;
    default:
        return false;
    }
}

void CCScroller::OnDraw(CCDrawContext& ctx)
{
    // The pictures are drawn only when all three bitmaps loaded; otherwise the plain fallback
    // below is used.
    if (!Needed())
        return;
    const CCRect thumb = ThumbRect();
    if (m_first && m_second && m_thumb) {
        ctx.DrawBitmap(m_first, {rect.left, rect.top});
        if (vertical)
            ctx.DrawBitmap(m_second, {rect.left, rect.bottom - m_second->height});
        else
            ctx.DrawBitmap(m_second, {rect.right - m_second->width, rect.top});
        // The thumb is centred across the bar.
        if (vertical)
            ctx.DrawBitmap(m_thumb, {rect.left + (rect.Width() - m_thumb->width) / 2, thumb.top});
        else
            ctx.DrawBitmap(m_thumb, {thumb.left, rect.top + (rect.Height() - m_thumb->height) / 2});
        return;
    }
    // Without its pictures the bar is drawn plainly: a track, two end
    // buttons and a thumb.
    const CCColour track{60, 60, 60, 255}, button{110, 110, 110, 255}, knob{170, 170, 170, 255};
    ctx.FillArea(track, {rect.left, rect.top, rect.right - 1, rect.bottom - 1});
    if (vertical) {
        ctx.FillArea(button, {rect.left + 1, rect.top + 1, rect.right - 2, rect.top + kButtonSize - 2});
        ctx.FillArea(button, {rect.left + 1, rect.bottom - kButtonSize + 1, rect.right - 2, rect.bottom - 2});
    } else {
        ctx.FillArea(button, {rect.left + 1, rect.top + 1, rect.left + kButtonSize - 2, rect.bottom - 2});
        ctx.FillArea(button, {rect.right - kButtonSize + 1, rect.top + 1, rect.right - 2, rect.bottom - 2});
    }
    // The knob is inset by 2 pixels inside the thumb rect.
    ctx.FillArea(knob, {thumb.left + 2, thumb.top + 2, thumb.right - 3, thumb.bottom - 3});
}

} // namespace toolkit
