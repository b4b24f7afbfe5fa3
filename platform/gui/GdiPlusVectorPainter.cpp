#include "platform/gui/GdiPlusVectorPainter.h"
#include "platform/gui/VectorPainter.h"

#include "toolkit/CCDrawContext.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/PixelBuffer.h"

#include <windows.h>
// windows.h maps DrawText to DrawTextW; the painter's method keeps its name.
#undef DrawText
#include <gdiplus.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <map>
#include <string>

namespace platform::gui {

namespace {

namespace gdip = Gdiplus::DllExports;
using toolkit::CCColour;
using toolkit::CCDrawContext;

// GDI+ started once for the process and left running: programs draw until
// they exit, and shutting it down while another thread draws would break it.
bool GdiPlusStarted()
{
    static const bool started = [] {
        Gdiplus::GdiplusStartupInput input;
        ULONG_PTR token = 0;
        return Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok;
    }();
    return started;
}

template <typename T, Gdiplus::GpStatus (*Free)(T*)>
struct GdipDeleter {
    void operator()(T* object) const { Free(object); }
};
Gdiplus::GpStatus DisposeBitmap(Gdiplus::GpBitmap* bitmap)
{
    return gdip::GdipDisposeImage(bitmap);
}
Gdiplus::GpStatus DeleteSolidFill(Gdiplus::GpSolidFill* brush)
{
    return gdip::GdipDeleteBrush(brush);
}
using BitmapPtr = std::unique_ptr<Gdiplus::GpBitmap, GdipDeleter<Gdiplus::GpBitmap, DisposeBitmap>>;
using GraphicsPtr = std::unique_ptr<Gdiplus::GpGraphics, GdipDeleter<Gdiplus::GpGraphics, gdip::GdipDeleteGraphics>>;
using PenPtr = std::unique_ptr<Gdiplus::GpPen, GdipDeleter<Gdiplus::GpPen, gdip::GdipDeletePen>>;
using BrushPtr = std::unique_ptr<Gdiplus::GpSolidFill, GdipDeleter<Gdiplus::GpSolidFill, DeleteSolidFill>>;
using FamilyPtr =
    std::unique_ptr<Gdiplus::GpFontFamily, GdipDeleter<Gdiplus::GpFontFamily, gdip::GdipDeleteFontFamily>>;
using FontPtr = std::unique_ptr<Gdiplus::GpFont, GdipDeleter<Gdiplus::GpFont, gdip::GdipDeleteFont>>;
using FormatPtr =
    std::unique_ptr<Gdiplus::GpStringFormat, GdipDeleter<Gdiplus::GpStringFormat, gdip::GdipDeleteStringFormat>>;
using AttributesPtr = std::unique_ptr<Gdiplus::GpImageAttributes,
                                      GdipDeleter<Gdiplus::GpImageAttributes, gdip::GdipDisposeImageAttributes>>;

// A GDI+ bitmap over a pixel buffer's own memory (premultiplied ARGB rows,
// the layout of PixelFormat32bppPARGB): drawing writes straight into it.
BitmapPtr WrapPixels(const toolkit::PixelBuffer& pixels)
{
    Gdiplus::GpBitmap* bitmap = nullptr;
    if (pixels.IsNull() || !GdiPlusStarted() ||
        gdip::GdipCreateBitmapFromScan0(pixels.Width(), pixels.Height(), pixels.Stride() * 4, PixelFormat32bppPARGB,
                                        reinterpret_cast<BYTE*>(const_cast<uint32_t*>(pixels.Data())),
                                        &bitmap) != Gdiplus::Ok)
        return nullptr;
    return BitmapPtr(bitmap);
}

Gdiplus::ARGB ToArgb(CCColour c, uint8_t opacity)
{
    const uint32_t alpha = static_cast<uint32_t>(c.alpha) * opacity / 255;
    return (alpha << 24) | (static_cast<uint32_t>(c.red) << 16) | (static_cast<uint32_t>(c.green) << 8) | c.blue;
}

// GDI+ graphics on the context's pixels, clipped to its clip in device
// pixels. Coordinates given to it are device pixels: callers multiply by
// the scale, so that fonts are made and hinted at their device size.
class ContextGraphics {
public:
    ContextGraphics(CCDrawContext& ctx, bool antialias)
    {
        toolkit::PixelBuffer* target = ctx.Target();
        if (!target || !(m_bitmap = WrapPixels(*target)))
            return;
        Gdiplus::GpGraphics* graphics = nullptr;
        if (gdip::GdipGetImageGraphicsContext(m_bitmap.get(), &graphics) != Gdiplus::Ok)
            return;
        m_graphics.reset(graphics);
        const int s = ctx.Scale();
        gdip::GdipSetClipRectI(graphics, ctx.clip.left * s, ctx.clip.top * s, std::max(0, ctx.clip.Width()) * s,
                               std::max(0, ctx.clip.Height()) * s, Gdiplus::CombineModeReplace);
        gdip::GdipSetSmoothingMode(graphics,
                                   antialias ? Gdiplus::SmoothingModeAntiAlias8x8 : Gdiplus::SmoothingModeNone);
        // Pixel centres at half coordinates, as the toolkit's other drawing has them.
        gdip::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
        gdip::GdipSetCompositingQuality(graphics, Gdiplus::CompositingQualityHighQuality);
    }
    ~ContextGraphics()
    {
        if (m_graphics)
            gdip::GdipFlush(m_graphics.get(), Gdiplus::FlushIntentionSync);
        m_graphics.reset(); // before the bitmap it draws on
    }
    explicit operator bool() const { return m_graphics != nullptr; }
    Gdiplus::GpGraphics* get() const { return m_graphics.get(); }

private:
    BitmapPtr m_bitmap;
    GraphicsPtr m_graphics;
};

// Dashes and gaps in pen widths, and how far in pen widths a sharp corner's
// point may reach before it is cut: the toolkit's line look on every system.
constexpr Gdiplus::REAL kDashPattern[] = {4.0f, 2.0f};
constexpr Gdiplus::REAL kMiterLimit = 2.0f;

PenPtr MakePen(const toolkit::CCPen& pen, float scale, uint8_t opacity)
{
    Gdiplus::GpPen* made = nullptr;
    if (gdip::GdipCreatePen1(ToArgb(pen.colour, opacity), pen.width * scale, Gdiplus::UnitPixel, &made) != Gdiplus::Ok)
        return nullptr;
    PenPtr result(made);
    if (pen.style != 1)
        gdip::GdipSetPenDashArray(made, kDashPattern, static_cast<INT>(std::size(kDashPattern)));
    gdip::GdipSetPenLineCap197819(made, Gdiplus::LineCapFlat, Gdiplus::LineCapFlat, Gdiplus::DashCapFlat);
    gdip::GdipSetPenLineJoin(made, Gdiplus::LineJoinMiter);
    gdip::GdipSetPenMiterLimit(made, kMiterLimit);
    return result;
}

std::vector<Gdiplus::PointF> DevicePoints(const toolkit::CCPointF* points, int count, float scale)
{
    std::vector<Gdiplus::PointF> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[i] = Gdiplus::PointF(points[i].x * scale, points[i].y * scale);
    return out;
}

std::wstring Widen(std::string_view utf8)
{
    if (utf8.empty() || utf8.size() > static_cast<size_t>(INT32_MAX))
        return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(std::max(0, length)), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

FamilyPtr FamilyNamed(const std::wstring& name)
{
    Gdiplus::GpFontFamily* family = nullptr;
    if (name.empty() || gdip::GdipCreateFontFamilyFromName(name.c_str(), nullptr, &family) != Gdiplus::Ok)
        return nullptr;
    return FamilyPtr(family);
}

// The face GDI picks for a name (its substitute where the name is missing).
std::wstring GdiFaceFor(const std::wstring& name)
{
    std::wstring face;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, name.c_str());
    if (dc && font) {
        HGDIOBJ old = SelectObject(dc, font);
        wchar_t buffer[LF_FACESIZE] = {};
        if (GetTextFaceW(dc, LF_FACESIZE, buffer) > 0)
            face = buffer;
        SelectObject(dc, old);
    }
    if (font)
        DeleteObject(font);
    if (dc)
        DeleteDC(dc);
    return face;
}

// The installed face to use for a style's face name: the name itself, the
// face GDI substitutes for it, or GDI+'s generic sans serif. Remembered per
// name, as looking up costs a font enumeration.
std::wstring ResolvedFace(const std::string& requested)
{
    static std::mutex mutex;
    static std::map<std::string, std::wstring> resolved;
    std::lock_guard lock(mutex);
    if (const auto it = resolved.find(requested); it != resolved.end())
        return it->second;
    std::wstring face = Widen(requested);
    if (!FamilyNamed(face)) {
        face = GdiFaceFor(face);
        if (!FamilyNamed(face)) {
            face.clear();
            Gdiplus::GpFontFamily* generic = nullptr;
            wchar_t name[LF_FACESIZE] = {};
            if (gdip::GdipGetGenericFontFamilySansSerif(&generic) == Gdiplus::Ok &&
                gdip::GdipGetFamilyName(generic, name, LANG_NEUTRAL) == Gdiplus::Ok)
                face = name;
        }
    }
    resolved.emplace(requested, face);
    return face;
}

// A GDI+ font of a style at `scale` times its pixel height (the em height,
// as the toolkit's fonts are sized everywhere).
struct StyleFont {
    StyleFont(const toolkit::CCTextStyle& style, int scale)
    {
        if (!GdiPlusStarted() || !(family = FamilyNamed(ResolvedFace(style.face))))
            return;
        const int flags = (style.bold ? Gdiplus::FontStyleBold : 0) | (style.italic ? Gdiplus::FontStyleItalic : 0);
        Gdiplus::GpFont* made = nullptr;
        if (gdip::GdipCreateFont(family.get(), static_cast<float>(std::max(1, style.pixelHeight) * scale), flags,
                                 Gdiplus::UnitPixel, &made) == Gdiplus::Ok)
            font.reset(made);
    }
    FamilyPtr family;
    FontPtr font;
};

// One line, no padding around it, trailing spaces counted, never wrapped or
// cut at the layout's edges.
FormatPtr LineFormat(int align)
{
    Gdiplus::GpStringFormat* typographic = nullptr;
    Gdiplus::GpStringFormat* format = nullptr;
    if (gdip::GdipStringFormatGetGenericTypographic(&typographic) != Gdiplus::Ok ||
        gdip::GdipCloneStringFormat(typographic, &format) != Gdiplus::Ok)
        return nullptr;
    FormatPtr result(format);
    INT flags = 0;
    gdip::GdipGetStringFormatFlags(format, &flags);
    gdip::GdipSetStringFormatFlags(format, flags | Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip |
                                               Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
    gdip::GdipSetStringFormatAlign(format, align == toolkit::kAlignRight    ? Gdiplus::StringAlignmentFar
                                           : align == toolkit::kAlignCentre ? Gdiplus::StringAlignmentCenter
                                                                            : Gdiplus::StringAlignmentNear);
    gdip::GdipSetStringFormatLineAlign(format, Gdiplus::StringAlignmentCenter);
    return result;
}

constexpr auto kTextHint = Gdiplus::TextRenderingHintAntiAliasGridFit;

} // namespace

GdiPlusVectorPainter::GdiPlusVectorPainter()
{
    GdiPlusStarted();
}

void GdiPlusVectorPainter::DrawPolyline(CCDrawContext& ctx, const toolkit::CCPointF* points, int count,
                                        const toolkit::CCPen& pen, bool antialias)
{
    if (count < 2)
        return;
    ContextGraphics g(ctx, antialias);
    const float scale = static_cast<float>(ctx.Scale());
    const PenPtr gpPen = g ? MakePen(pen, scale, ctx.alpha) : nullptr;
    if (!gpPen)
        return;
    const auto device = DevicePoints(points, count, scale);
    gdip::GdipDrawLines(g.get(), gpPen.get(), device.data(), count);
}

void GdiPlusVectorPainter::DrawCurve(CCDrawContext& ctx, const toolkit::CCPointF* points, int count, float tension,
                                     const toolkit::CCPen& pen, bool antialias)
{
    if (count < 2)
        return;
    ContextGraphics g(ctx, antialias);
    const float scale = static_cast<float>(ctx.Scale());
    const PenPtr gpPen = g ? MakePen(pen, scale, ctx.alpha) : nullptr;
    if (!gpPen)
        return;
    const auto device = DevicePoints(points, count, scale);
    gdip::GdipDrawCurve2(g.get(), gpPen.get(), device.data(), count, tension);
}

void GdiPlusVectorPainter::DrawText(CCDrawContext& ctx, const toolkit::CCTextStyle& style, std::string_view utf8,
                                    const toolkit::CCRectF& layout, CCColour colour, int align)
{
    // One line: GDI+ would break at line ends and expand tabs even unwrapped.
    std::wstring text = Widen(utf8);
    std::replace_if(
        text.begin(), text.end(), [](wchar_t c) { return c == L'\n' || c == L'\r' || c == L'\t'; }, L' ');
    if (text.empty())
        return;
    ContextGraphics g(ctx, true);
    if (!g)
        return;
    const int scale = ctx.Scale();
    const StyleFont font(style, scale);
    const FormatPtr format = LineFormat(align);
    Gdiplus::GpSolidFill* brush = nullptr;
    if (!font.font || !format ||
        gdip::GdipCreateSolidFill(ToArgb({colour.red, colour.green, colour.blue, 255}, ctx.alpha), &brush) !=
            Gdiplus::Ok)
        return;
    const BrushPtr ownedBrush(brush);
    gdip::GdipSetTextRenderingHint(g.get(), kTextHint);
    const Gdiplus::RectF rect(layout.left * scale, layout.top * scale, layout.width * scale, layout.height * scale);
    gdip::GdipDrawString(g.get(), text.c_str(), static_cast<INT>(text.size()), font.font.get(), &rect, format.get(),
                         brush);
}

int GdiPlusVectorPainter::TextWidth(const toolkit::CCTextStyle& style, std::string_view utf8)
{
    const std::wstring text = Widen(utf8);
    if (text.empty())
        return 0;
    // Measured on a graphics of its own: the caller may be any thread.
    toolkit::PixelBuffer scratch(1, 1);
    const BitmapPtr bitmap = WrapPixels(scratch);
    Gdiplus::GpGraphics* graphics = nullptr;
    if (!bitmap || gdip::GdipGetImageGraphicsContext(bitmap.get(), &graphics) != Gdiplus::Ok)
        return 0;
    const GraphicsPtr ownedGraphics(graphics);
    const StyleFont font(style, 1);
    const FormatPtr format = LineFormat(toolkit::kAlignLeft);
    if (!font.font || !format)
        return 0;
    gdip::GdipSetTextRenderingHint(graphics, kTextHint);
    const Gdiplus::RectF unbounded(0, 0, 1e6f, 1e6f);
    Gdiplus::RectF bounds;
    if (gdip::GdipMeasureString(graphics, text.c_str(), static_cast<INT>(text.size()), font.font.get(), &unbounded,
                                format.get(), &bounds, nullptr, nullptr) != Gdiplus::Ok)
        return 0;
    return static_cast<int>(std::lround(bounds.Width));
}

void GdiPlusVectorPainter::SmoothStretch(CCDrawContext& ctx, const toolkit::PixelBuffer& source, int sourceScale,
                                         const toolkit::CCRect& src, const toolkit::CCRect& dest, uint8_t opacity)
{
    if (source.IsNull() || src.IsEmpty() || dest.IsEmpty())
        return;
    ContextGraphics g(ctx, true);
    const BitmapPtr image = g ? WrapPixels(source) : nullptr;
    Gdiplus::GpImageAttributes* attributes = nullptr;
    if (!image || gdip::GdipCreateImageAttributes(&attributes) != Gdiplus::Ok)
        return;
    const AttributesPtr ownedAttributes(attributes);
    // Mirrored beyond the source rectangle, so that the interpolation at its
    // edges reads its own border pixels and not transparency.
    gdip::GdipSetImageAttributesWrapMode(attributes, Gdiplus::WrapModeTileFlipXY, 0, FALSE);
    const float alpha = (ctx.alpha / 255.0f) * (opacity / 255.0f);
    if (alpha < 1.0f) {
        Gdiplus::ColorMatrix matrix = {};
        for (int i = 0; i < 5; ++i)
            matrix.m[i][i] = 1.0f;
        matrix.m[3][3] = alpha;
        gdip::GdipSetImageAttributesColorMatrix(attributes, Gdiplus::ColorAdjustTypeDefault, TRUE, &matrix, nullptr,
                                                Gdiplus::ColorMatrixFlagsDefault);
    }
    gdip::GdipSetInterpolationMode(g.get(), Gdiplus::InterpolationModeHighQualityBicubic);
    // Drawn one device pixel beyond each edge (the source widened to match,
    // so the mapping stays the same) and clipped to the destination: where
    // rounding a destination edge leaves its border row or column undrawn
    // (Wine does), the widened picture still covers it.
    const int s = ctx.Scale();
    const Gdiplus::Rect device(dest.left * s, dest.top * s, dest.Width() * s, dest.Height() * s);
    gdip::GdipSetClipRectI(g.get(), device.X, device.Y, device.Width, device.Height, Gdiplus::CombineModeIntersect);
    const float stepX = static_cast<float>(src.Width() * sourceScale) / static_cast<float>(device.Width);
    const float stepY = static_cast<float>(src.Height() * sourceScale) / static_cast<float>(device.Height);
    gdip::GdipDrawImageRectRect(
        g.get(), image.get(), static_cast<float>(device.X - 1), static_cast<float>(device.Y - 1),
        static_cast<float>(device.Width + 2), static_cast<float>(device.Height + 2), src.left * sourceScale - stepX,
        src.top * sourceScale - stepY, src.Width() * sourceScale + 2 * stepX, src.Height() * sourceScale + 2 * stepY,
        Gdiplus::UnitPixel, attributes, nullptr, nullptr);
}

namespace {

constexpr uint32_t kGlyphs = toolkit::CCGlyphSet::kLast - toolkit::CCGlyphSet::kFirst + 1;
// GGO_GRAY8_BITMAP coverage runs from 0 to this.
constexpr int kGrayLevels = 64;

} // namespace

// One style at one scale: a GDI font of the resolved face on a memory device
// context, and the masks rendered so far, each the same however many are
// rendered at a time.
struct GdiPlusVectorPainter::GlyphSource {
    GlyphSource(const toolkit::CCTextStyle& s, int sc) : style(s), scale(sc)
    {
        const std::wstring face = ResolvedFace(style.face);
        dc = CreateCompatibleDC(nullptr);
        font = CreateFontW(-std::max(1, style.pixelHeight) * scale, 0, 0, 0, style.bold ? FW_BOLD : FW_NORMAL,
                           style.italic, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                           ANTIALIASED_QUALITY, DEFAULT_PITCH | FF_SWISS, face.c_str());
        if (dc && font)
            SelectObject(dc, font);
        TEXTMETRICW metrics = {};
        if (dc && font && GetTextMetricsW(dc, &metrics)) {
            rendered.ascent = metrics.tmAscent;
            rendered.descent = metrics.tmDescent;
        }
        rendered.missing.set();
    }
    ~GlyphSource()
    {
        if (dc)
            DeleteDC(dc);
        if (font)
            DeleteObject(font);
    }
    GlyphSource(const GlyphSource&) = delete;
    GlyphSource& operator=(const GlyphSource&) = delete;

    bool Usable() const { return dc && font; }

    // Renders the characters `wanted` marks that are not rendered yet.
    void Render(const std::bitset<kGlyphs>& wanted)
    {
        const std::bitset<kGlyphs> todo = wanted & rendered.missing;
        const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
        std::vector<uint8_t> buffer;
        for (uint32_t i = 0; i < kGlyphs; ++i) {
            if (!todo[i])
                continue;
            rendered.missing.reset(i);
            const uint32_t cp = toolkit::CCGlyphSet::kFirst + i;
            toolkit::CCGlyph& glyph = rendered.glyphs[i];
            glyph = {};
            glyph.offset = static_cast<uint32_t>(rendered.coverage.size());
            if (cp >= 127 && cp < 160)
                continue; // control characters: nothing drawn, no advance
            GLYPHMETRICS gm = {};
            const DWORD size = GetGlyphOutlineW(dc, cp, GGO_GRAY8_BITMAP, &gm, 0, nullptr, &identity);
            if (size == GDI_ERROR)
                continue;
            glyph.advance = static_cast<int16_t>(gm.gmCellIncX);
            if (size == 0)
                continue; // a space: an advance and no mask
            buffer.assign(size, 0);
            if (GetGlyphOutlineW(dc, cp, GGO_GRAY8_BITMAP, &gm, size, buffer.data(), &identity) == GDI_ERROR)
                continue;
            // Rows are padded to four bytes; keep the smallest box around
            // what is covered.
            const int width = static_cast<int>(gm.gmBlackBoxX);
            const int height = static_cast<int>(gm.gmBlackBoxY);
            const int rowBytes = (width + 3) & ~3;
            if (static_cast<size_t>(rowBytes) * height > buffer.size())
                continue;
            int left = width, right = -1, top = height, bottom = -1;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    if (buffer[static_cast<size_t>(y) * rowBytes + x]) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            if (right < left)
                continue;
            glyph.left = static_cast<int16_t>(gm.gmptGlyphOrigin.x + left);
            glyph.top = static_cast<int16_t>(-gm.gmptGlyphOrigin.y + top);
            glyph.width = static_cast<int16_t>(right - left + 1);
            glyph.height = static_cast<int16_t>(bottom - top + 1);
            for (int y = top; y <= bottom; ++y)
                for (int x = left; x <= right; ++x) {
                    const int level = std::min<int>(buffer[static_cast<size_t>(y) * rowBytes + x], kGrayLevels);
                    rendered.coverage.push_back(static_cast<uint8_t>((level * 255 + kGrayLevels / 2) / kGrayLevels));
                }
        }
    }

    toolkit::CCTextStyle style;
    int scale;
    HDC dc = nullptr;
    HFONT font = nullptr;
    toolkit::CCGlyphSet rendered;
};

GdiPlusVectorPainter::~GdiPlusVectorPainter() = default;

GdiPlusVectorPainter::GlyphSource& GdiPlusVectorPainter::SourceFor(const toolkit::CCTextStyle& style, int scale)
{
    for (const auto& source : m_sources)
        if (source->scale == scale && source->style == style)
            return *source;
    m_sources.push_back(std::make_unique<GlyphSource>(style, scale));
    return *m_sources.back();
}

bool GdiPlusVectorPainter::RenderGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& out)
{
    std::lock_guard lock(m_sourcesMutex);
    GlyphSource& source = SourceFor(style, scale);
    if (!source.Usable())
        return false;
    std::bitset<kGlyphs> all;
    all.set();
    source.Render(all);
    out = source.rendered;
    return true;
}

bool GdiPlusVectorPainter::RenderMissingGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& set,
                                               std::string_view utf8)
{
    const toolkit::CCGlyphSet::Characters wanted = set.CharactersOf(utf8);
    std::lock_guard lock(m_sourcesMutex);
    GlyphSource& source = SourceFor(style, scale);
    if (!source.Usable())
        return false;
    source.Render(wanted);
    set.TakeRendered(source.rendered, wanted);
    return true;
}

std::unique_ptr<toolkit::CCVectorPainter> MakeVectorPainter()
{
    return std::make_unique<GdiPlusVectorPainter>();
}

} // namespace platform::gui
