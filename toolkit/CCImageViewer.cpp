/*
 * Two display-only controls. The viewer owns one decoded picture, replaces it on each SetImage and
 * draws it at its rectangle's top-left. The progress bar takes its frame and bar bitmaps from the
 * shared bitmap cache when built and sizes itself from them. On each draw it shows the frame, then
 * the left part of the bar that BarWidth computes from the value.
 */
#include "toolkit/CCImageViewer.h"

#include "toolkit/CCBitmap.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDecodedImage.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCToolkit.h"

#include <algorithm>

namespace toolkit {

// ---- image viewer --------------------------------------------------------------

CCImageViewer::CCImageViewer(int32_t id, const CCRect& r, CCPageObject* l, uint16_t mask)
    : CControl(id, r, 0, 0, 0, l, mask)
{}

CCImageViewer::~CCImageViewer() = default;

bool CCImageViewer::SetImage(const uint8_t* data, size_t size)
{
    // The old picture is dropped first, so a failed decode leaves the viewer empty rather than
    // still showing the previous one.
    m_image.reset();
    CCBitmapLoader* loader = DefaultLoader();
    CCDecodedImage decoded;
    if (data && size > 0 && loader && loader->Decode(data, size, decoded) && decoded.IsValid()) {
        // Premultiplied like every other picture, so that translucent edges
        // blend without a light fringe.
        auto image = CCBitmap::FromImages(decoded, nullptr);
        if (image->valid)
            m_image = std::move(image);
    }
    // Redrawn whether or not the new picture loaded, since the old one was dropped either way.
    Invalidate(true);
    return m_image != nullptr;
}

void CCImageViewer::OnDraw(CCDrawContext& ctx)
{
    if (m_image)
        ctx.DrawBitmap(m_image.get(), {rect.left, rect.top});
}

// ---- progress bar --------------------------------------------------------------

CCSimpleProgress::CCSimpleProgress(int32_t id, CCPoint topLeft, uint32_t frameId, uint32_t barId, int32_t min,
                                   int32_t max, CCPageObject* l, uint16_t mask)
    : CControl(id, {}, min, max, min, l, mask)
{
    if (CCBitmapCache* cache = GetBitmapCache()) {
        background = frameId != 0 ? cache->GetBitmap(frameId, true) : nullptr;
        barBitmap = barId != 0 ? cache->GetBitmap(barId, true) : nullptr;
    }
    // The rectangle takes the frame's size, or the bar's when there is no frame; with neither it
    // is empty at topLeft.
    const CCBitmap* sized = background ? background : barBitmap;
    rect = {topLeft.x, topLeft.y, topLeft.x + (sized ? sized->width : 0), topLeft.y + (sized ? sized->height : 0)};
}

CCSimpleProgress::~CCSimpleProgress()
{
    // Hands back the cache reference the constructor took for the bar.
    if (barBitmap)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(barBitmap);
}

int32_t CCSimpleProgress::BarWidth() const
{
    if (!barBitmap || value <= 0)
        return 0;
    // Computed in 64 bits so width times value cannot overflow, then clamped to the bar's width: a
    // 200-pixel bar at value 30 with range 60 shows 100 pixels.
    const int64_t w = int64_t(barBitmap->width) * value / range;
    return static_cast<int32_t>(std::clamp<int64_t>(w, 0, barBitmap->width));
}

void CCSimpleProgress::OnDraw(CCDrawContext& ctx)
{
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    const int32_t w = BarWidth();
    if (w <= 0)
        return;
    // Centres the bar in the frame: a 120×20 frame and a 100×10 bar put the bar 10 pixels right
    // and 5 down.
    const int32_t dx = background ? (background->width - barBitmap->width) / 2 : 0;
    const int32_t dy = background ? (background->height - barBitmap->height) / 2 : 0;
    // Only the source columns 0 to w are drawn, so the bar is cut off rather than scaled.
    ctx.DrawBitmap(barBitmap, {rect.left + dx, rect.top + dy}, {0, 0}, {w, barBitmap->height});
}

} // namespace toolkit
