/*
 * Draws lines, cardinal-spline curves, text and smooth stretches with QPainter on a drawing
 * context's pixels, and renders glyph coverage masks. Each draw call builds a ContextPainter that
 * takes its scale, clip and opacity from the context. Masks are cached per style and scale in
 * GlyphSource objects under m_sourcesMutex, and each character is rendered only once.
 */
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/VectorPainter.h"

#include "toolkit/CCDrawContext.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/PixelBuffer.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <bitset>
#include <optional>
#include <vector>

namespace platform::gui {

namespace {

using toolkit::CCColour;
using toolkit::CCDrawContext;

QImage Wrap(const toolkit::PixelBuffer& pixels)
{
    // Shares the buffer's memory rather than copying it, so the image is valid only while the
    // buffer is. Stride counts pixels, hence times 4 for bytes.
    return QImage(reinterpret_cast<const uchar*>(pixels.Data()), pixels.Width(), pixels.Height(), pixels.Stride() * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

QColor ToQColor(CCColour c)
{
    return QColor(c.red, c.green, c.blue, c.alpha);
}

// A QPainter on the context's pixels, set up in logical coordinates.
class ContextPainter {
public:
    ContextPainter(CCDrawContext& ctx, bool antialias)
    {
        toolkit::PixelBuffer* target = ctx.Target();
        // Without a target the painter stays empty and the bool test fails, so callers draw
        // nothing.
        if (!target)
            return;
        m_image = QImage(reinterpret_cast<uchar*>(target->Data()), target->Width(), target->Height(),
                         target->Stride() * 4, QImage::Format_ARGB32_Premultiplied);
        // m_image is declared before m_painter, so the painter is destroyed first and ends while
        // the image still exists.
        m_painter.emplace(&m_image);
        // Scaling before the clip makes the clip and all later drawing logical: at scale 2 a 10 by
        // 10 clip covers 20 by 20 pixels.
        m_painter->scale(ctx.Scale(), ctx.Scale());
        m_painter->setClipRect(QRect(ctx.clip.left, ctx.clip.top, ctx.clip.Width(), ctx.clip.Height()));
        m_painter->setOpacity(ctx.alpha / 255.0);
        m_painter->setRenderHint(QPainter::Antialiasing, antialias);
        m_painter->setRenderHint(QPainter::TextAntialiasing, true);
    }
    explicit operator bool() const { return m_painter.has_value(); }
    QPainter* operator->() { return &*m_painter; }

private:
    QImage m_image;
    std::optional<QPainter> m_painter;
};

QPen ToQPen(const toolkit::CCPen& pen)
{
    // Style 1 is a solid line and any other style is dashed, with flat caps and mitred joins.
    QPen q(ToQColor(pen.colour), pen.width, pen.style == 1 ? Qt::SolidLine : Qt::DashLine, Qt::FlatCap, Qt::MiterJoin);
    return q;
}

QFont ToQFont(const toolkit::CCTextStyle& style)
{
    QFont font(QString::fromStdString(style.face));
    font.setPixelSize(std::max(1, style.pixelHeight));
    font.setBold(style.bold);
    font.setItalic(style.italic);
    return font;
}

} // namespace

void QtVectorPainter::DrawPolyline(CCDrawContext& ctx, const toolkit::CCPointF* points, int count,
                                   const toolkit::CCPen& pen, bool antialias)
{
    ContextPainter p(ctx, antialias);
    if (!p || count < 2)
        return;
    std::vector<QPointF> q(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        q[i] = QPointF(points[i].x, points[i].y);
    p->setPen(ToQPen(pen));
    p->drawPolyline(q.data(), count);
}

void QtVectorPainter::DrawCurve(CCDrawContext& ctx, const toolkit::CCPointF* points, int count, float tension,
                                const toolkit::CCPen& pen, bool antialias)
{
    ContextPainter p(ctx, antialias);
    if (!p || count < 2)
        return;
    // A cardinal spline as cubic Bezier segments: the tangent at each point
    // is tension times the chord between its neighbours.
    auto at = [&](int i) {
        // Indices past either end clamp to the endpoint. With points A, B, C, the first control
        // point is A + (B - A) * tension / 3.
        i = std::clamp(i, 0, count - 1);
        return QPointF(points[i].x, points[i].y);
    };
    QPainterPath path(at(0));
    for (int i = 0; i + 1 < count; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) * (tension / 3.0);
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) * (tension / 3.0);
        path.cubicTo(c1, c2, at(i + 1));
    }
    p->setPen(ToQPen(pen));
    p->setBrush(Qt::NoBrush);
    p->drawPath(path);
}

void QtVectorPainter::DrawText(CCDrawContext& ctx, const toolkit::CCTextStyle& style, std::string_view utf8,
                               const toolkit::CCRectF& layout, CCColour colour, int align)
{
    ContextPainter p(ctx, true);
    if (!p || utf8.empty())
        return;
    p->setFont(ToQFont(style));
    // Only red, green and blue are taken from the colour; the text's opacity comes from the
    // context alpha set in ContextPainter.
    p->setPen(QColor(colour.red, colour.green, colour.blue));
    // The text is vertically centred on one line and is not clipped to the layout box, only to the
    // context's clip.
    int flags = Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip;
    flags |= align == toolkit::kAlignRight    ? Qt::AlignRight
             : align == toolkit::kAlignCentre ? Qt::AlignHCenter
                                              : Qt::AlignLeft;
    p->drawText(QRectF(layout.left, layout.top, layout.width, layout.height), flags,
                QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

int QtVectorPainter::TextWidth(const toolkit::CCTextStyle& style, std::string_view utf8)
{
    return QFontMetrics(ToQFont(style))
        .horizontalAdvance(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
}

void QtVectorPainter::SmoothStretch(CCDrawContext& ctx, const toolkit::PixelBuffer& source, int sourceScale,
                                    const toolkit::CCRect& src, const toolkit::CCRect& dest, uint8_t opacity)
{
    ContextPainter p(ctx, true);
    if (!p || source.IsNull())
        return;
    p->setRenderHint(QPainter::SmoothPixmapTransform, true);
    // Replaces the context opacity with context alpha times the given opacity: 255 and 128 give
    // about 0.5.
    p->setOpacity(ctx.alpha / 255.0 * opacity / 255.0);
    const QImage image = Wrap(source);
    // The source rectangle is in the source's logical units, scaled to its pixels: a left of 5 at
    // source scale 2 starts at pixel 10.
    p->drawImage(
        QRectF(dest.left, dest.top, dest.Width(), dest.Height()), image,
        QRectF(src.left * sourceScale, src.top * sourceScale, src.Width() * sourceScale, src.Height() * sourceScale));
}

namespace {

constexpr uint32_t kGlyphs = toolkit::CCGlyphSet::kLast - toolkit::CCGlyphSet::kFirst + 1;

} // namespace

// One style at one scale: its font, and the masks rendered so far, each the
// same however many are rendered at a time.
struct QtVectorPainter::GlyphSource {
    GlyphSource(const toolkit::CCTextStyle& s, int sc) : style(s), scale(sc)
    {
        toolkit::CCTextStyle device = style;
        // Rendered at device size: pixel height 12 at scale 2 gives a 24-pixel font and a pad of
        // 12.
        device.pixelHeight = std::max(1, style.pixelHeight) * scale;
        font = ToQFont(device);
        const QFontMetrics metrics(font);
        rendered.ascent = metrics.ascent();
        rendered.descent = metrics.descent();
        // Every character starts missing; Render clears its bit once it has handled that
        // character.
        rendered.missing.set();
        // Room around the pen for overhangs (italics, accents).
        pad = std::max(4, device.pixelHeight / 2);
        cell = QImage(metrics.maxWidth() + 2 * pad, metrics.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
    }

    // Renders the characters `wanted` marks that are not rendered yet.
    void Render(const std::bitset<kGlyphs>& wanted)
    {
        // Only characters both wanted and not yet rendered are drawn, so a request for rendered
        // ones costs nothing.
        const std::bitset<kGlyphs> todo = wanted & rendered.missing;
        if (todo.none())
            return;
        const QFontMetrics metrics(font);
        QPainter painter(&cell);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        const int baseline = pad + rendered.ascent;
        for (uint32_t i = 0; i < kGlyphs; ++i) {
            if (!todo[i])
                continue;
            // Cleared before the control-range check, so characters 127 to 159 count as rendered
            // with an empty glyph.
            rendered.missing.reset(i);
            const uint32_t cp = toolkit::CCGlyphSet::kFirst + i;
            toolkit::CCGlyph& glyph = rendered.glyphs[i];
            glyph = {};
            // Masks are appended to one shared coverage array, and each glyph points at where its
            // own rows start.
            glyph.offset = static_cast<uint32_t>(rendered.coverage.size());
            if (cp >= 127 && cp < 160)
                continue; // control characters: nothing drawn, no advance
            const QString text(QChar(static_cast<char16_t>(cp)));
            glyph.advance = static_cast<int16_t>(metrics.horizontalAdvance(text));
            // Source mode replaces the whole cell with transparent pixels, clearing the previous
            // character before the next one is drawn.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.fillRect(cell.rect(), Qt::transparent);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawText(QPointF(pad, baseline), text);
            // The smallest box around what was drawn.
            int left = cell.width(), right = -1, top = cell.height(), bottom = -1;
            for (int y = 0; y < cell.height(); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
                for (int x = 0; x < cell.width(); ++x)
                    if (row[x] >> 24) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            }
            // When nothing is drawn, as for a space, the glyph keeps zero size and no coverage but
            // still has its advance.
            if (right < left)
                continue;
            // Offsets are measured from the pen, left from its x and top from the baseline. Ink
            // above the baseline gives a negative top: ink from row 16 with the baseline at 34
            // gives -18.
            glyph.left = static_cast<int16_t>(left - pad);
            glyph.top = static_cast<int16_t>(top - baseline);
            glyph.width = static_cast<int16_t>(right - left + 1);
            glyph.height = static_cast<int16_t>(bottom - top + 1);
            for (int y = top; y <= bottom; ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
                for (int x = left; x <= right; ++x)
                    rendered.coverage.push_back(static_cast<uint8_t>(row[x] >> 24));
            }
        }
    }

    toolkit::CCTextStyle style;
    int scale;
    QFont font;
    QImage cell;
    int pad = 4;
    toolkit::CCGlyphSet rendered;
};

QtVectorPainter::QtVectorPainter() = default;
QtVectorPainter::~QtVectorPainter() = default;

QtVectorPainter::GlyphSource& QtVectorPainter::SourceFor(const toolkit::CCTextStyle& style, int scale)
{
    for (const auto& source : m_sources)
        if (source->scale == scale && source->style == style)
            return *source;
    m_sources.push_back(std::make_unique<GlyphSource>(style, scale));
    return *m_sources.back();
}

bool QtVectorPainter::RenderGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& out)
{
    std::lock_guard lock(m_sourcesMutex);
    GlyphSource& source = SourceFor(style, scale);
    std::bitset<kGlyphs> all;
    all.set();
    // Every character in the range is rendered, then the whole cached set is copied out.
    source.Render(all);
    out = source.rendered;
    return true;
}

bool QtVectorPainter::RenderMissingGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& set,
                                          std::string_view utf8)
{
    // Worked out before the lock is taken; only the characters the text uses are rendered and
    // handed to set.
    const toolkit::CCGlyphSet::Characters wanted = set.CharactersOf(utf8);
    std::lock_guard lock(m_sourcesMutex);
    GlyphSource& source = SourceFor(style, scale);
    source.Render(wanted);
    set.TakeRendered(source.rendered, wanted);
    return true;
}

} // namespace platform::gui

namespace platform::gui {

std::unique_ptr<toolkit::CCVectorPainter> MakeVectorPainter()
{
    return std::make_unique<QtVectorPainter>();
}

} // namespace platform::gui
