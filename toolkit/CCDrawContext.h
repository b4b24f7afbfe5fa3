#pragma once
#include "toolkit/CCGeometry.h"
#include "toolkit/CCVectorPainter.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace toolkit {

class CCBitmap;
class CCImageStrip;
class CCPageObject;
class PixelBuffer;

// Everything the toolkit draws goes through a draw context on a target
// bitmap that holds device pixels. Positions, sizes and the clip are logical;
// the context knows the device scale (1 or 2) and draws bitmaps from their
// matching pictures, text and lines at device resolution.
class CCDrawContext {
public:
    // On an existing surface (a window's back buffer), borrowed. `painter`
    // null means the toolkit's default painter.
    CCDrawContext(CCBitmap* target, int scale, CCVectorPainter* painter = nullptr);
    // On a new surface of a logical size that the context owns.
    CCDrawContext(int width, int height, int scale, CCVectorPainter* painter = nullptr);
    virtual ~CCDrawContext();
    CCDrawContext(const CCDrawContext&) = delete;
    CCDrawContext& operator=(const CCDrawContext&) = delete;

    int Scale() const { return m_scale; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    CCBitmap* TargetBitmap() const { return m_target; }
    // The device pixels drawn into (Width() x Scale() by Height() x Scale()).
    PixelBuffer* Target() const;
    CCVectorPainter* Painter() const;

    // Clip stack: saved rectangles must be restored in reverse order;
    // restoring with nothing saved does nothing.
    void SaveState();
    void RestoreState();
    // clip = clip intersected with rect (0, 0, 0, 0 when they do not overlap).
    void ClipTo(const CCRect& rect);
    // Opacity of an object inside another: alpha * other / 255.
    void MultiplyAlpha(uint8_t factor) { alpha = static_cast<uint8_t>(alpha * factor / 255); }

    // Bitmaps. `size` of width 0 means the bitmap's own size.
    void DrawBitmap(const CCBitmap* bitmap, CCPoint dest, CCPoint src = {}, CCPoint size = {});
    void DrawFrame(const CCImageStrip* strip, CCPoint dest, int index);
    void CopyFrom(const CCDrawContext& other, CCPoint srcTopLeft, const CCRect& dest);
    // Nearest-pixel stretch of a rectangle of another context or of a bitmap.
    void StretchFrom(const CCDrawContext& other, const CCRect& src, const CCRect& dest);
    void StretchBitmap(const CCBitmap* bitmap, const CCRect& src, const CCRect& dest);
    // Interpolated stretch by the platform, at a constant opacity.
    void SmoothStretch(const CCDrawContext& from, const CCRect& src, const CCRect& dest, uint8_t opacity);

    // Fills. FillArea includes the rectangle's right and bottom edges.
    void FillArea(CCColour colour, const CCRect& rect);
    void FillClip(CCColour colour);
    void OutlineRect(CCColour colour, const CCRect& rect);

    // Lines and curves, drawn by the platform.
    void SetPen(CCColour colour, float width, int style);
    void PenMoveTo(CCPoint point);
    void PenLineTo(CCPoint point);
    void DrawPolyline(const CCPoint* points, int count);
    void DrawCurve(const CCPoint* points, int count, float tension);
    void DrawCurve(const CCPointF* points, int count, float tension);

    // Text: the simple form (bold "Arial", `size` in points at 96 dots per
    // inch, alignment 0 left, 1 right, 2 centred) and the form fonts use.
    void DrawSimpleText(std::string_view text, const CCRect& rect, CCColour colour, int size, int alignment);
    void DrawText(const CCTextStyle& style, std::string_view text, const CCRectF& layout, CCColour colour, int align);
    int TextWidth(const CCTextStyle& style, std::string_view text) const;

    CCRect clip;
    int nesting = 0;
    int modalDepth = 0;
    uint8_t alpha = 255;
    CCColour tint{0, 0, 0, 0};
    CCPen pen;
    // Composite drawing passes over this object (the open modal panel,
    // which is drawn last, on top of everything).
    const CCPageObject* excluded = nullptr;

private:
    void Blit(const CCBitmap& bitmap, const CCRect& dest, CCPoint src, bool copy);
    void Stretch(const CCBitmap& bitmap, const CCRect& src, const CCRect& dest);
    void FillDevice(CCColour colour, const CCRect& rect, bool solid, uint8_t opacity);

    std::unique_ptr<CCBitmap> m_owned;
    CCBitmap* m_target = nullptr;
    CCVectorPainter* m_painter = nullptr;
    int m_scale = 1;
    int m_width = 0;
    int m_height = 0;
    std::vector<CCRect> m_saved;
    CCPoint m_penAt;
};

} // namespace toolkit
