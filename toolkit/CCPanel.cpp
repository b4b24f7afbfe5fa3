/*
 * Builds panels from a CControl plus a background bitmap loaded at construction, an optional fill
 * colour and an eight-bitmap frame taken from the bitmap cache. OnDraw paints the fill, then the
 * background, then the frame, each over the last. The destructor returns the frame bitmaps to the
 * cache. ShowAsModal hands the panel to the manager, which reads the close mode of a CCModalPanel
 * through ModalCloseMode.
 */
#include "toolkit/CCPanel.h"

#include "toolkit/CCBitmap.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

namespace toolkit {

CCPanel::CCPanel(int32_t id, const CCRect& r, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CControl(id, r, 0, 0, 0, l, mask)
{
    LoadBackground(backgroundId);
}

// Delegates with kNoId, cast to the int32_t id that the main constructor takes.
CCPanel::CCPanel(const CCRect& r, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CCPanel(static_cast<int32_t>(kNoId), r, backgroundId, l, mask)
{}

// The delegated constructor loads the background into a zero-size rectangle at `topLeft`. The
// rectangle then grows to the bitmap's size: (10, 20) with a 200×100 bitmap gives {10, 20, 210,
// 120}. Without a background the rectangle stays empty.
CCPanel::CCPanel(CCPoint topLeft, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CCPanel(static_cast<int32_t>(kNoId), CCRect{topLeft.x, topLeft.y, topLeft.x, topLeft.y}, backgroundId, l, mask)
{
    if (background)
        rect = {topLeft.x, topLeft.y, topLeft.x + background->width, topLeft.y + background->height};
}

CCPanel::~CCPanel()
{
    // Without a cache the frame pointers are left as they are and nothing is released.
    if (CCBitmapCache* cache = GetBitmapCache())
        for (CCBitmap*& b : frame)
            if (b) {
                cache->Release(b);
                b = nullptr;
            }
}

void CCPanel::SetFill(const CCColour* colour)
{
    // The colour is copied, so the caller's object need not outlive the call.
    fill = colour ? std::optional<CCColour>(*colour) : std::nullopt;
    Invalidate(false);
}

void CCPanel::SetFrame(const std::array<uint32_t, 8>& ids, uint8_t a)
{
    CCBitmapCache* cache = GetBitmapCache();
    // Each slot's old bitmap is released before it is replaced. An id of 0, or no cache, leaves
    // the slot null.
    for (size_t i = 0; i < frame.size(); ++i) {
        if (frame[i] && cache)
            cache->Release(frame[i]);
        frame[i] = ids[i] != 0 && cache ? cache->GetBitmap(ids[i], true) : nullptr;
    }
    frameAlpha = a;
    Invalidate(false);
}

void CCPanel::ShowAsModal(CCPageManager& manager)
{
    manager.ShowModal(this);
}

bool CCPanel::HandleMouse(CCMouseMsg& msg)
{
    // When takesMouse is off, the base handler is not called and the answer is false.
    return takesMouse && CControl::HandleMouse(msg);
}

void CCPanel::OnDraw(CCDrawContext& ctx)
{
    if (fill)
        ctx.FillClip(*fill);
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    // All four corners are required for any frame to be drawn; the edges are optional.
    if (!frame[0] || !frame[1] || !frame[2] || !frame[3])
        return;
    const uint8_t saved = ctx.alpha;
    ctx.MultiplyAlpha(frameAlpha);
    // The edges span the gaps between the corners. For example, a 100-wide panel with 8-wide top
    // corners gets a top edge stretched over 84 pixels.
    const CCBitmap *tl = frame[0], *tr = frame[1], *br = frame[2], *bl = frame[3];
    // Edges are stretched between the corners.
    if (const CCBitmap* top = frame[4])
        ctx.StretchBitmap(top, {0, 0, top->width, top->height},
                          {rect.left + tl->width, rect.top, rect.right - tr->width, rect.top + top->height});
    if (const CCBitmap* right = frame[5])
        ctx.StretchBitmap(right, {0, 0, right->width, right->height},
                          {rect.right - right->width, rect.top + tr->height, rect.right, rect.bottom - br->height});
    if (const CCBitmap* bottom = frame[6])
        ctx.StretchBitmap(bottom, {0, 0, bottom->width, bottom->height},
                          {rect.left + bl->width, rect.bottom - bottom->height, rect.right - br->width, rect.bottom});
    if (const CCBitmap* left = frame[7])
        ctx.StretchBitmap(left, {0, 0, left->width, left->height},
                          {rect.left, rect.top + tl->height, rect.left + left->width, rect.bottom - bl->height});
    // The corners are drawn after the edges, so they cover the edges' ends.
    ctx.DrawBitmap(tl, {rect.left, rect.top});
    ctx.DrawBitmap(tr, {rect.right - tr->width, rect.top});
    ctx.DrawBitmap(br, {rect.right - br->width, rect.bottom - br->height});
    ctx.DrawBitmap(bl, {rect.left, rect.bottom - bl->height});
    // Restores the alpha that MultiplyAlpha scaled by frameAlpha, so later drawing is not dimmed.
    ctx.alpha = saved;
}

CCModalPanel::CCModalPanel(CCPoint topLeft, uint32_t backgroundId, int32_t mode, CCPageObject* l, uint16_t mask)
    : CCPanel(topLeft, backgroundId, l, mask), closeMode(mode)
{}

} // namespace toolkit
