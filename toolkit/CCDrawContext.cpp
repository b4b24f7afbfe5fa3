/*
 * Implements the draw context: logical clip and positions are multiplied by the device scale to
 * address the target's pixels. Bitmaps are clipped, then copied or blended row by row. A bitmap
 * that only has a 1x picture is drawn with its pixels doubled at scale 2. Stretches sample the
 * nearest pixel. Fills work on device rows. Lines, curves and text are passed to a vector painter,
 * which is the given one or the default. Every drawing call does nothing when Target() is null, so
 * a context without a usable surface draws nothing.
 */
#include "toolkit/CCDrawContext.h"

#include "toolkit/CCBitmap.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCToolkit.h"
#include "toolkit/PixelOps.h"

#include <algorithm>

namespace toolkit {

namespace {
// Deep enough for the nesting of composite drawing without growing.
constexpr size_t kSavedClips = 64;
} // namespace

// Any scale other than 2 is treated as 1; a null target leaves a 0 by 0 size and an empty clip.
CCDrawContext::CCDrawContext(CCBitmap* target, int scale, CCVectorPainter* painter)
    : m_target(target), m_painter(painter), m_scale(scale == 2 ? 2 : 1)
{
    if (m_target) {
        m_width = m_target->width;
        m_height = m_target->height;
    }
    clip = {0, 0, m_width, m_height};
    m_saved.reserve(kSavedClips);
}

// Negative sizes are clamped to 0 for the logical size and clip.
CCDrawContext::CCDrawContext(int width, int height, int scale, CCVectorPainter* painter)
    : m_owned(CCBitmap::CreateSurface(width, height, scale == 2 ? 2 : 1)), m_target(m_owned.get()), m_painter(painter),
      m_scale(scale == 2 ? 2 : 1), m_width(std::max(width, 0)), m_height(std::max(height, 0))
{
    clip = {0, 0, m_width, m_height};
    m_saved.reserve(kSavedClips);
}

CCDrawContext::~CCDrawContext() = default;

PixelBuffer* CCDrawContext::Target() const
{
    // Null for a missing or invalid target, one without a picture for this scale, or a read-only
    // one; callers then skip drawing.
    if (!m_target || !m_target->valid || !m_target->HasScale(m_scale) || m_target->Pixels(m_scale).IsReadOnly())
        return nullptr;
    return &m_target->Pixels(m_scale);
}

CCVectorPainter* CCDrawContext::Painter() const
{
    return m_painter ? m_painter : DefaultPainter();
}

void CCDrawContext::SaveState()
{
    m_saved.push_back(clip);
}

void CCDrawContext::RestoreState()
{
    // Restoring with nothing saved keeps the current clip.
    if (m_saved.empty())
        return;
    clip = m_saved.back();
    m_saved.pop_back();
}

void CCDrawContext::ClipTo(const CCRect& rect)
{
    clip = clip.Intersected(rect);
}

void CCDrawContext::DrawBitmap(const CCBitmap* bitmap, CCPoint dest, CCPoint src, CCPoint size)
{
    if (!bitmap)
        return;
    // Only a zero width selects the bitmap's own size; a zero height with nonzero width draws
    // nothing.
    if (size.x == 0)
        size = {bitmap->width, bitmap->height};
    CCRect rect{dest.x, dest.y, dest.x + size.x, dest.y + size.y};
    CCRect visible = rect.Intersected(clip);
    if (visible.IsEmpty())
        return;
    // Clipping on the left or top moves the source corner by the same amount: a 100 by 50 bitmap
    // at (10, 10) with a clip starting at x 20 gives a visible area from (20, 10) and a source
    // corner of (10, 0).
    src.x += visible.left - rect.left;
    src.y += visible.top - rect.top;
    // Never read outside the bitmap, whatever the caller asked for.
    if (src.x < 0 || src.y < 0)
        return;
    // Cuts the area to what is left of the bitmap past the source corner, e.g. source x 90 of a
    // 100-wide bitmap leaves at most 10 columns.
    visible.right = std::min(visible.right, visible.left + bitmap->width - src.x);
    visible.bottom = std::min(visible.bottom, visible.top + bitmap->height - src.y);
    if (visible.IsEmpty())
        return;

    // A plain copy is used only for an opaque bitmap at full context alpha with no tint; any other
    // case blends, and a blend at alpha 0 is skipped.
    const bool blend = (bitmap->hasAlpha && !bitmap->fullyOpaque) || alpha < 255 || !tint.IsNoTint();
    if (blend && alpha == 0)
        return;
    Blit(*bitmap, visible, src, !blend);
}

void CCDrawContext::Blit(const CCBitmap& bitmap, const CCRect& dest, CCPoint src, bool copy)
{
    PixelBuffer* target = Target();
    if (!target || !bitmap.valid || (!bitmap.HasScale(1) && !bitmap.HasScale(m_scale)))
        return;
    const int s = m_scale;
    pixel::BlendMode mode;
    mode.alpha = copy ? 255 : alpha;
    mode.hasAlpha = !copy && bitmap.hasAlpha;
    mode.useAlpha = bitmap.useAlpha != 0;
    mode.tinted = !copy && !tint.IsNoTint();
    mode.tint = tint;

    // Destination corner in device pixels; `w` and `h` stay logical and are multiplied by the
    // scale in the loops.
    const int dx = dest.left * s;
    const int dy = dest.top * s;
    const int w = dest.Width();
    const int h = dest.Height();
    if (bitmap.HasScale(s)) {
        // The picture made for this scale: device pixel for device pixel.
        const PixelBuffer& pixels = bitmap.Pixels(s);
        for (int row = 0; row < h * s; ++row) {
            const uint32_t* from = pixels.Row(src.y * s + row) + src.x * s;
            uint32_t* to = target->Row(dy + row) + dx;
            if (copy)
                pixel::CopyRow(to, from, w * s);
            else
                pixel::BlendRow(to, from, w * s, mode);
        }
        return;
    }
    // Only a 1x picture at scale 2 (pictures made at run time): each pixel
    // covers two by two device pixels.
    const PixelBuffer& pixels = bitmap.Pixels(1);
    for (int row = 0; row < h * 2; ++row) {
        // Each source row feeds two device rows (`row / 2`), which doubles the picture vertically.
        const uint32_t* from = pixels.Row(src.y + row / 2) + src.x;
        pixel::BlendRowDoubled(target->Row(dy + row) + dx, from, w, mode);
    }
}

void CCDrawContext::DrawFrame(const CCImageStrip* strip, CCPoint dest, int index)
{
    if (!strip || strip->frameWidth == 0)
        return;
    // Frame `index` starts at `index * frameWidth`, e.g. frame 2 of 30-wide frames reads from x
    // 60, one frame wide and the full strip height.
    DrawBitmap(strip, dest, {strip->ClampFrame(index) * strip->frameWidth, 0}, {strip->frameWidth, strip->height});
}

void CCDrawContext::CopyFrom(const CCDrawContext& other, CCPoint srcTopLeft, const CCRect& dest)
{
    // Only contexts of the same scale are copied; the other context's target goes through
    // DrawBitmap, so this context's clip, alpha and tint apply.
    if (alpha == 0 || !other.m_target || other.m_scale != m_scale)
        return;
    DrawBitmap(other.m_target, {dest.left, dest.top}, srcTopLeft, {dest.Width(), dest.Height()});
}

void CCDrawContext::StretchFrom(const CCDrawContext& other, const CCRect& src, const CCRect& dest)
{
    if (other.m_target && other.m_scale == m_scale)
        Stretch(*other.m_target, src, dest);
}

void CCDrawContext::StretchBitmap(const CCBitmap* bitmap, const CCRect& src, const CCRect& dest)
{
    if (bitmap)
        Stretch(*bitmap, src, dest);
}

void CCDrawContext::Stretch(const CCBitmap& bitmap, const CCRect& src, const CCRect& dest)
{
    PixelBuffer* target = Target();
    const CCRect visible = dest.Intersected(clip);
    if (!target || !bitmap.valid || visible.IsEmpty() || src.IsEmpty() || dest.IsEmpty() || alpha == 0)
        return;
    const CCRect bounds{0, 0, bitmap.width, bitmap.height};
    // The source rectangle must lie wholly inside the bitmap; otherwise nothing is drawn.
    if (src.Intersected(bounds) != src)
        return;
    const int s = m_scale;
    // The bitmap's picture for this scale when it has one, else its 1x picture, and source
    // positions are counted in that picture's pixels.
    const int bs = bitmap.HasScale(s) ? s : 1;
    if (!bitmap.HasScale(bs))
        return;
    const PixelBuffer& pixels = bitmap.Pixels(bs);
    pixel::BlendMode mode;
    mode.alpha = alpha;
    mode.hasAlpha = bitmap.hasAlpha && !bitmap.fullyOpaque;
    mode.useAlpha = bitmap.useAlpha != 0;
    mode.tinted = !tint.IsNoTint();
    mode.tint = tint;
    // Device pixel (x, y) of the destination samples the source at the
    // matching position, in the source's own device pixels.
    const int64_t dw = int64_t(dest.Width()) * s, dh = int64_t(dest.Height()) * s;
    const int64_t sw = int64_t(src.Width()) * bs, sh = int64_t(src.Height()) * bs;
    for (int y = visible.top * s; y < visible.bottom * s; ++y) {
        const int sy = src.top * bs + static_cast<int>((y - dest.top * s) * sh / dh);
        const uint32_t* from = pixels.Row(sy);
        uint32_t* to = target->Row(y);
        for (int x = visible.left * s; x < visible.right * s; ++x) {
            const int sx = src.left * bs + static_cast<int>((x - dest.left * s) * sw / dw);
            pixel::BlendRow(to + x, from + sx, 1, mode);
        }
    }
}

void CCDrawContext::SmoothStretch(const CCDrawContext& from, const CCRect& src, const CCRect& dest, uint8_t opacity)
{
    CCVectorPainter* painter = Painter();
    PixelBuffer* source = from.Target();
    if (painter && source)
        painter->SmoothStretch(*this, *source, from.m_scale, src, dest, opacity);
}

void CCDrawContext::FillArea(CCColour colour, const CCRect& rect)
{
    // The right and bottom edges are included, so (0, 0, 0, 0) fills one pixel.
    const CCRect inclusive{rect.left, rect.top, rect.right + 1, rect.bottom + 1};
    if (alpha == 255)
        FillDevice(colour, inclusive, true, 255);
    else
        FillDevice(colour, inclusive, false, static_cast<uint8_t>(colour.alpha * alpha / 255));
}

void CCDrawContext::FillClip(CCColour colour)
{
    if (alpha == 255)
        FillDevice(colour, clip, true, 255);
    else
        FillDevice(colour, clip, false, static_cast<uint8_t>(colour.alpha * alpha / 255));
}

void CCDrawContext::OutlineRect(CCColour colour, const CCRect& r)
{
    // Each edge is a zero-thickness rectangle that FillArea widens to one pixel.
    FillArea(colour, {r.left, r.top, r.right, r.top});
    FillArea(colour, {r.left, r.bottom, r.right, r.bottom});
    FillArea(colour, {r.left, r.top, r.left, r.bottom});
    FillArea(colour, {r.right, r.top, r.right, r.bottom});
}

void CCDrawContext::FillDevice(CCColour colour, const CCRect& rect, bool solid, uint8_t opacity)
{
    PixelBuffer* target = Target();
    const CCRect visible = rect.Intersected(clip);
    if (!target || visible.IsEmpty())
        return;
    const int s = m_scale;
    // Rows and columns are converted to device pixels, so at scale 2 each logical pixel fills two
    // by two.
    for (int y = visible.top * s; y < visible.bottom * s; ++y) {
        uint32_t* row = target->Row(y) + visible.left * s;
        if (solid)
            pixel::FillRowSolid(row, visible.Width() * s, colour);
        else
            pixel::FillRowBlend(row, visible.Width() * s, colour, opacity);
    }
}

void CCDrawContext::SetPen(CCColour colour, float width, int style)
{
    pen = {colour, width, style};
}

void CCDrawContext::PenMoveTo(CCPoint point)
{
    m_penAt = point;
}

void CCDrawContext::PenLineTo(CCPoint point)
{
    const CCPointF line[2] = {{float(m_penAt.x), float(m_penAt.y)}, {float(point.x), float(point.y)}};
    if (CCVectorPainter* painter = Painter(); painter && alpha != 0)
        painter->DrawPolyline(*this, line, 2, pen, false);
    // The pen moves to the new point even when nothing was drawn.
    m_penAt = point;
}

namespace {
// Up to this many points are converted without the heap.
constexpr int kStackPoints = 64;

template <typename Fn>
void WithFloatPoints(const CCPoint* points, int count, Fn&& fn)
{
    // At most 64 points use the stack array; more are converted into a heap vector sized to the
    // count.
    CCPointF local[kStackPoints];
    std::vector<CCPointF> heap;
    CCPointF* out = local;
    if (count > kStackPoints) {
        heap.resize(static_cast<size_t>(count));
        out = heap.data();
    }
    for (int i = 0; i < count; ++i)
        out[i] = {float(points[i].x), float(points[i].y)};
    fn(out);
}
} // namespace

void CCDrawContext::DrawPolyline(const CCPoint* points, int count)
{
    CCVectorPainter* painter = Painter();
    if (!painter || !points || count < 2 || alpha == 0)
        return;
    WithFloatPoints(points, count,
                    [&](const CCPointF* f) { painter->DrawPolyline(*this, f, count, pen, !FastPlots()); });
}

void CCDrawContext::DrawCurve(const CCPoint* points, int count, float tension)
{
    CCVectorPainter* painter = Painter();
    if (!painter || !points || count < 2 || alpha == 0)
        return;
    WithFloatPoints(points, count, [&](const CCPointF* f) {
        // Fast mode draws the integer form as a plain polyline.
        if (FastPlots())
            painter->DrawPolyline(*this, f, count, pen, false);
        else
            painter->DrawCurve(*this, f, count, tension, pen, true);
    });
}

void CCDrawContext::DrawCurve(const CCPointF* points, int count, float tension)
{
    CCVectorPainter* painter = Painter();
    if (!painter || !points || count < 2 || alpha == 0)
        return;
    painter->DrawCurve(*this, points, count, tension, pen, !FastPlots());
}

void CCDrawContext::DrawSimpleText(std::string_view text, const CCRect& rect, CCColour colour, int size, int alignment)
{
    if (text.empty())
        return;
    // Points become pixels at 96 per 72 with integer division, e.g. size 10 gives 13.
    const CCTextStyle style{"Arial", size * 96 / 72, true, false};
    DrawText(style, text, {float(rect.left), float(rect.top), float(rect.Width()), float(rect.Height())}, colour,
             alignment);
}

void CCDrawContext::DrawText(const CCTextStyle& style, std::string_view text, const CCRectF& layout, CCColour colour,
                             int align)
{
    CCVectorPainter* painter = Painter();
    // An empty clip skips the painter, since nothing could show.
    if (!painter || text.empty() || alpha == 0 || clip.IsEmpty())
        return;
    painter->DrawText(*this, style, text, layout, colour, align);
}

int CCDrawContext::TextWidth(const CCTextStyle& style, std::string_view text) const
{
    CCVectorPainter* painter = Painter();
    // 0 when there is no painter.
    return painter ? painter->TextWidth(style, text) : 0;
}

} // namespace toolkit
