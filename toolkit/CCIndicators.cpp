/*
 * Three display-only controls built on bitmaps from the shared cache. The lamp draws one frame of
 * a strip, the bar graph lays part of a full picture over an empty one, and the LED array draws
 * lit or dark frames of a two-frame strip. Each constructor fetches its bitmaps through the local
 * helpers and sizes its rectangle from them. Each destructor hands the fetched strip or full
 * picture back to the cache.
 */
#include "toolkit/CCIndicators.h"

#include "toolkit/CCBitmap.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCToolkit.h"

#include <algorithm>

namespace toolkit {

namespace {

// LED strips are always cut into two frames.
constexpr int kLedFrames = 2;
constexpr int kLedLit = 0;
constexpr int kLedDark = 1;

// Id 0 means no picture: null comes back without a cache lookup, just as when there is no cache.
CCImageStrip* StripByCount(uint32_t id, int count)
{
    CCBitmapCache* cache = GetBitmapCache();
    return cache && id != 0 ? cache->GetStripByFrameCount(id, count, true) : nullptr;
}

CCBitmap* Picture(uint32_t id)
{
    CCBitmapCache* cache = GetBitmapCache();
    return cache && id != 0 ? cache->GetBitmap(id, true) : nullptr;
}

// Nulls the pointer it was given, so a second GiveBack on the same variable releases nothing.
void GiveBack(CCBitmap*& bitmap)
{
    if (bitmap)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(bitmap);
    bitmap = nullptr;
}

} // namespace

// ---- indicator --------------------------------------------------------------

CCIndicator::CCIndicator(int32_t id, CCPoint topLeft, uint32_t stripId, int frameCount, int32_t initial,
                         CCPageObject* l, uint16_t mask)
    : CControl(id, {}, 0, std::max(1, frameCount) - 1, initial, l, mask)
{
    // A frame count below one is raised to one, matching the value range 0 to frames - 1 given to
    // CControl above.
    strip = StripByCount(stripId, std::max(1, frameCount));
    rect = {topLeft.x, topLeft.y, topLeft.x + (strip ? strip->frameWidth : 0), topLeft.y + (strip ? strip->height : 0)};
}

CCIndicator::~CCIndicator()
{
    // A CCImageStrip* cannot bind to GiveBack's CCBitmap*&, so the member is copied to a local;
    // the member itself keeps its value.
    CCBitmap* b = strip;
    GiveBack(b);
}

void CCIndicator::OnDraw(CCDrawContext& ctx)
{
    if (strip)
        ctx.DrawFrame(strip, {rect.left, rect.top}, value - minimum);
}

// ---- bar graph ----------------------------------------------------------------

CCBargraph::CCBargraph(int32_t id, CCPoint topLeft, uint32_t emptyId, uint32_t fullId, Axis a, int32_t min, int32_t max,
                       CCPageObject* l, uint16_t mask)
    : CControl(id, {}, min, max, min, l, mask), axis(a)
{
    background = Picture(emptyId);
    fullBitmap = Picture(fullId);
    const CCBitmap* sized = background ? background : fullBitmap;
    rect = {topLeft.x, topLeft.y, topLeft.x + (sized ? sized->width : 0), topLeft.y + (sized ? sized->height : 0)};
}

CCBargraph::~CCBargraph()
{
    GiveBack(fullBitmap);
}

int32_t CCBargraph::FilledLength() const
{
    if (!fullBitmap)
        return 0;
    // The length is taken along the graph's axis: width when horizontal, height when vertical.
    const int64_t length = axis == kHorizontal ? fullBitmap->width : fullBitmap->height;
    const int64_t span = int64_t(maximum) - minimum;
    if (span <= 0)
        return 0;
    // Length 150, range 0 to 300, value 100 gives 150 × 100 / 300 = 50 pixels; the clamp keeps
    // out-of-range values within 0 to length.
    const int64_t filled = length * (int64_t(value) - minimum) / span;
    return static_cast<int32_t>(std::clamp<int64_t>(filled, 0, length));
}

void CCBargraph::OnDraw(CCDrawContext& ctx)
{
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    const int32_t n = FilledLength();
    if (n <= 0)
        return;
    if (axis == kHorizontal) {
        ctx.DrawBitmap(fullBitmap, {rect.left, rect.top}, {0, 0}, {n, fullBitmap->height});
    } else {
        // A vertical graph fills from the bottom: with height 80 and n 20, source and destination
        // both start 60 rows down, so the lower 20 rows are drawn in place.
        const int32_t top = fullBitmap->height - n;
        ctx.DrawBitmap(fullBitmap, {rect.left, rect.top + top}, {0, top}, {fullBitmap->width, n});
    }
}

// ---- LED array ------------------------------------------------------------------

CCLedArray::CCLedArray(int32_t id, CCPoint topLeft, uint32_t stripId, int count, int32_t p, Axis a, int32_t initial,
                       CCPageObject* l, uint16_t mask)
    : CControl(id, {}, 0, std::max(0, count), initial, l, mask), pitch(p), axis(a)
{
    // The range 0 to count given above lets the value reach count, with every LED lit.
    strip = StripByCount(stripId, kLedFrames);
    const int32_t w = strip ? strip->frameWidth : 0;
    const int32_t h = strip ? strip->height : 0;
    // The last LED starts (count - 1) × pitch along, plus one frame: 5 LEDs 12 apart with 10-pixel
    // frames span 4 × 12 + 10 = 58 pixels.
    const int32_t along = count > 0 ? (count - 1) * pitch : 0;
    rect = axis == kHorizontal ? CCRect{topLeft.x, topLeft.y, topLeft.x + along + w, topLeft.y + h}
                               : CCRect{topLeft.x, topLeft.y, topLeft.x + w, topLeft.y + along + h};
}

CCLedArray::~CCLedArray()
{
    CCBitmap* b = strip;
    GiveBack(b);
}

CCPoint CCLedArray::LedAt(int index) const
{
    if (axis == kHorizontal)
        return {rect.left + index * pitch, rect.top};
    const int32_t h = strip ? strip->height : 0;
    // In a column LED 0 sits at the bottom, one frame above rect.bottom, and each next LED sits
    // one pitch higher.
    return {rect.left, rect.bottom - h - index * pitch};
}

void CCLedArray::OnDraw(CCDrawContext& ctx)
{
    if (!strip)
        return;
    for (int i = 0; i < Count(); ++i)
        ctx.DrawFrame(strip, LedAt(i), Lit(i) ? kLedLit : kLedDark);
}

} // namespace toolkit
