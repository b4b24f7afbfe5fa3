#pragma once
#include "toolkit/CCGeometry.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

class CCDrawContext;
class PixelBuffer;
struct CCGlyphSet;

struct CCPointF {
    float x = 0;
    float y = 0;
};

struct CCRectF {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

// A line pen: style 1 is solid, any other value dashed. Width in logical pixels.
struct CCPen {
    CCColour colour{0, 0, 0, 255};
    float width = 1;
    int style = 1;
};

// What the platform needs to make a font: a face name (empty: the
// platform's choice), a character height in logical pixels, weight and slant.
struct CCTextStyle {
    std::string face;
    int pixelHeight = 13;
    bool bold = false;
    bool italic = false;
    friend bool operator==(const CCTextStyle&, const CCTextStyle&) = default;
};

enum CCTextAlign : int { kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2 };

// Drawing that the platform's 2-D library does on a context's pixels: lines,
// curves, text and smooth stretching. Every call draws at the context's
// device scale, inside its clip and at its opacity. Arguments are logical.
class CCVectorPainter {
public:
    virtual ~CCVectorPainter() = default;

    virtual void DrawPolyline(CCDrawContext& ctx, const CCPointF* points, int count, const CCPen& pen,
                              bool antialias) = 0;
    // A cardinal spline through the points with the given tension.
    virtual void DrawCurve(CCDrawContext& ctx, const CCPointF* points, int count, float tension, const CCPen& pen,
                           bool antialias) = 0;
    // One line of text in `layout`, vertically centred, aligned by `align`,
    // not cut at the layout's edges (only at the clip).
    virtual void DrawText(CCDrawContext& ctx, const CCTextStyle& style, std::string_view utf8, const CCRectF& layout,
                          CCColour colour, int align) = 0;
    // Width of one line of text in logical pixels.
    virtual int TextWidth(const CCTextStyle& style, std::string_view utf8) = 0;
    // Draws `srcRect` of `source` (device pixels at `sourceScale`) into
    // `destRect` with high-quality interpolation at `opacity`.
    virtual void SmoothStretch(CCDrawContext& ctx, const PixelBuffer& source, int sourceScale, const CCRect& srcRect,
                               const CCRect& destRect, uint8_t opacity) = 0;
    // Renders the characters of a glyph set in `style` at device `scale`, so
    // that fonts can draw text from cached masks. A painter that cannot
    // answers false and fonts draw through DrawText instead.
    virtual bool RenderGlyphs(const CCTextStyle& /*style*/, int /*scale*/, CCGlyphSet& /*out*/) { return false; }
    // Renders into `set` those characters of `utf8` that it marks missing
    // (and sets its ascent and descent), so that a font renders only what its
    // texts show. A painter that cannot answers false; fonts then ask for the
    // whole set with RenderGlyphs.
    virtual bool RenderMissingGlyphs(const CCTextStyle& /*style*/, int /*scale*/, CCGlyphSet& /*set*/,
                                     std::string_view /*utf8*/)
    {
        return false;
    }
};

} // namespace toolkit
