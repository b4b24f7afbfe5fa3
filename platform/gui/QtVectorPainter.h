#pragma once
#include "toolkit/CCGlyphSet.h"
#include "toolkit/CCVectorPainter.h"

#include <mutex>
#include <vector>

namespace platform::gui {

// Lines, curves, text and smooth stretches drawn by QPainter straight onto a
// drawing context's device pixels, at its scale, inside its clip and at its
// opacity. Fonts come from fontconfig ("Arial" resolves to a metric-
// compatible face where Arial itself is missing).
class QtVectorPainter : public toolkit::CCVectorPainter {
public:
    void DrawPolyline(toolkit::CCDrawContext& ctx, const toolkit::CCPointF* points, int count,
                      const toolkit::CCPen& pen, bool antialias) override;
    void DrawCurve(toolkit::CCDrawContext& ctx, const toolkit::CCPointF* points, int count, float tension,
                   const toolkit::CCPen& pen, bool antialias) override;
    void DrawText(toolkit::CCDrawContext& ctx, const toolkit::CCTextStyle& style, std::string_view utf8,
                  const toolkit::CCRectF& layout, toolkit::CCColour colour, int align) override;
    int TextWidth(const toolkit::CCTextStyle& style, std::string_view utf8) override;
    void SmoothStretch(toolkit::CCDrawContext& ctx, const toolkit::PixelBuffer& source, int sourceScale,
                       const toolkit::CCRect& srcRect, const toolkit::CCRect& destRect, uint8_t opacity) override;
    // Renders characters 32 to 255 with QPainter into coverage masks, once
    // per style and scale: fonts of the same style share the masks.
    bool RenderGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& out) override;

private:
    struct RenderedSet {
        toolkit::CCTextStyle style;
        int scale;
        toolkit::CCGlyphSet glyphs;
    };
    std::mutex m_renderedMutex;
    std::vector<RenderedSet> m_rendered;
};

} // namespace platform::gui
