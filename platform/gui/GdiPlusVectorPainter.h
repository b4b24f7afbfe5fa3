#pragma once
#include "toolkit/CCVectorPainter.h"

#include <memory>
#include <mutex>
#include <vector>

namespace platform::gui {

// Lines, curves, text and smooth stretches drawn by GDI+ straight onto a
// drawing context's device pixels (wrapped, not copied), at its scale, inside
// its clip and at its opacity. Glyph masks come from GDI's grey-level glyph
// outlines of the same face. A face the system lacks ("Arial" under Wine)
// resolves to the face GDI substitutes for it, else to the generic sans serif.
class GdiPlusVectorPainter : public toolkit::CCVectorPainter {
public:
    GdiPlusVectorPainter();
    ~GdiPlusVectorPainter() override;

    void DrawPolyline(toolkit::CCDrawContext& ctx, const toolkit::CCPointF* points, int count,
                      const toolkit::CCPen& pen, bool antialias) override;
    void DrawCurve(toolkit::CCDrawContext& ctx, const toolkit::CCPointF* points, int count, float tension,
                   const toolkit::CCPen& pen, bool antialias) override;
    void DrawText(toolkit::CCDrawContext& ctx, const toolkit::CCTextStyle& style, std::string_view utf8,
                  const toolkit::CCRectF& layout, toolkit::CCColour colour, int align) override;
    int TextWidth(const toolkit::CCTextStyle& style, std::string_view utf8) override;
    void SmoothStretch(toolkit::CCDrawContext& ctx, const toolkit::PixelBuffer& source, int sourceScale,
                       const toolkit::CCRect& srcRect, const toolkit::CCRect& destRect, uint8_t opacity) override;
    // Characters 32 to 255 as coverage masks, each rendered once per style
    // and scale and only when a set or a text first needs it.
    bool RenderGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& out) override;
    bool RenderMissingGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& set,
                             std::string_view utf8) override;

private:
    struct GlyphSource;
    GlyphSource& SourceFor(const toolkit::CCTextStyle& style, int scale);

    std::mutex m_sourcesMutex;
    std::vector<std::unique_ptr<GlyphSource>> m_sources;
};

} // namespace platform::gui
