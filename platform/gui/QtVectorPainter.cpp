#include "platform/gui/QtVectorPainter.h"

#include "toolkit/CCDrawContext.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/PixelBuffer.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <optional>
#include <vector>

namespace platform::gui {

namespace {

using toolkit::CCColour;
using toolkit::CCDrawContext;

QImage Wrap(const toolkit::PixelBuffer& pixels)
{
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
        if (!target)
            return;
        m_image = QImage(reinterpret_cast<uchar*>(target->Data()), target->Width(), target->Height(),
                         target->Stride() * 4, QImage::Format_ARGB32_Premultiplied);
        m_painter.emplace(&m_image);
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
    p->setPen(QColor(colour.red, colour.green, colour.blue));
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
    p->setOpacity(ctx.alpha / 255.0 * opacity / 255.0);
    const QImage image = Wrap(source);
    p->drawImage(
        QRectF(dest.left, dest.top, dest.Width(), dest.Height()), image,
        QRectF(src.left * sourceScale, src.top * sourceScale, src.Width() * sourceScale, src.Height() * sourceScale));
}

namespace {

// Characters 32 to 255 drawn one by one with QPainter, each cut to the box
// around what was drawn.
void RenderGlyphSet(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& out)
{
    toolkit::CCTextStyle device = style;
    device.pixelHeight = std::max(1, style.pixelHeight) * scale;
    const QFont font = ToQFont(device);
    const QFontMetrics metrics(font);
    out.ascent = metrics.ascent();
    out.descent = metrics.descent();
    out.coverage.clear();
    // Room around the pen for overhangs (italics, accents).
    const int pad = std::max(4, device.pixelHeight / 2);
    const int cellWidth = metrics.maxWidth() + 2 * pad;
    const int cellHeight = metrics.height() + 2 * pad;
    QImage cell(cellWidth, cellHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&cell);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const int baseline = pad + out.ascent;
    for (uint32_t cp = toolkit::CCGlyphSet::kFirst; cp <= toolkit::CCGlyphSet::kLast; ++cp) {
        toolkit::CCGlyph& glyph = out.glyphs[cp - toolkit::CCGlyphSet::kFirst];
        glyph = {};
        glyph.offset = static_cast<uint32_t>(out.coverage.size());
        if (cp >= 127 && cp < 160)
            continue; // control characters: nothing drawn, no advance
        const QString text(QChar(static_cast<char16_t>(cp)));
        glyph.advance = static_cast<int16_t>(metrics.horizontalAdvance(text));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(cell.rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawText(QPointF(pad, baseline), text);
        // The smallest box around what was drawn.
        int left = cellWidth, right = -1, top = cellHeight, bottom = -1;
        for (int y = 0; y < cellHeight; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
            for (int x = 0; x < cellWidth; ++x)
                if (row[x] >> 24) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        }
        if (right < left)
            continue;
        glyph.left = static_cast<int16_t>(left - pad);
        glyph.top = static_cast<int16_t>(top - baseline);
        glyph.width = static_cast<int16_t>(right - left + 1);
        glyph.height = static_cast<int16_t>(bottom - top + 1);
        for (int y = top; y <= bottom; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(cell.constScanLine(y));
            for (int x = left; x <= right; ++x)
                out.coverage.push_back(static_cast<uint8_t>(row[x] >> 24));
        }
    }
}

} // namespace

bool QtVectorPainter::RenderGlyphs(const toolkit::CCTextStyle& style, int scale, toolkit::CCGlyphSet& out)
{
    std::lock_guard lock(m_renderedMutex);
    for (const RenderedSet& r : m_rendered)
        if (r.scale == scale && r.style == style) {
            out = r.glyphs;
            return true;
        }
    RenderGlyphSet(style, scale, out);
    m_rendered.push_back({style, scale, out});
    return true;
}

} // namespace platform::gui
