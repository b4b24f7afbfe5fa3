/*
 * Turns a tempo-map plot into pixels with QPainter. layoutTempoMapPicture measures text through
 * QtPlotMetrics, so the layout places labels with the same fonts that PainterCanvas later draws
 * with. paintTempoMap then hands the plot to tempomap::drawTempoMap, which calls back into the
 * canvas for each rectangle, polygon, line, dot and text. renderTempoMap and saveTempoMapPicture
 * wrap these into an image or a file, while SVG output goes through the plot writer instead of a
 * painter.
 */
#include "tempolor/ui/TempoMapPainter.h"

#include "tempolor/tempomap/PlotCanvas.h"
#include "tempolor/tempomap/SvgPlotWriter.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>
#include <array>

namespace tempolor::ui {

using tempomap::PlotFont;
using tempomap::PlotFontSizes;
using tempomap::TempoMapPlot;

namespace {

QColor qcolor(tempomap::PlotColor c)
{
    return QColor(c.r, c.g, c.b, c.a);
}

QPolygonF polygon(const std::vector<tempomap::PlotPoint>& points)
{
    QPolygonF p;
    p.reserve(static_cast<qsizetype>(points.size()));
    for (const auto& pt : points)
        p << QPointF(pt.x, pt.y);
    return p;
}

// Gives the layout text widths and heights from QFontMetricsF of the fonts plotFont returns, which
// are the same fonts the canvas draws with, so measured and drawn text agree.
class QtPlotMetrics : public tempomap::PlotTextMetrics {
public:
    explicit QtPlotMetrics(const PlotFontSizes& sizes)
        : m_metrics{QFontMetricsF(plotFont(PlotFont::Label, sizes)),
                    QFontMetricsF(plotFont(PlotFont::Signature, sizes)),
                    QFontMetricsF(plotFont(PlotFont::Title, sizes))}
    {}
    double width(const std::string& text, PlotFont font) const override
    {
        return of(font).horizontalAdvance(QString::fromStdString(text));
    }
    double ascent(PlotFont font) const override { return of(font).ascent(); }
    double descent(PlotFont font) const override { return of(font).descent(); }

private:
    // The index is PlotFont's numeric value, and both this array and the canvas's are filled in
    // the order Label, Signature, Title, so that order must follow the enum's.
    const QFontMetricsF& of(PlotFont font) const { return m_metrics[static_cast<size_t>(font)]; }
    std::array<QFontMetricsF, 3> m_metrics;
};

class PainterCanvas : public tempomap::PlotCanvas {
public:
    PainterCanvas(QPainter& painter, const PlotFontSizes& sizes)
        : m_painter(painter), m_fonts{plotFont(PlotFont::Label, sizes), plotFont(PlotFont::Signature, sizes),
                                      plotFont(PlotFont::Title, sizes)}
    {}
    void fillRect(const tempomap::PlotRect& r, tempomap::PlotColor c) override
    {
        m_painter.fillRect(QRectF(r.x, r.y, r.w, r.h), qcolor(c));
    }
    void fillPolygon(const std::vector<tempomap::PlotPoint>& points, tempomap::PlotColor c) override
    {
        // With no pen the polygon gets its fill alone and no outline around its edges.
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(qcolor(c));
        m_painter.drawPolygon(polygon(points));
    }
    void polyline(const std::vector<tempomap::PlotPoint>& points, const tempomap::PlotPen& pen) override
    {
        // Flat caps and miter joins end the line exactly at its points; a dashed pen runs 3 pen
        // widths on and 3 off.
        QPen p(qcolor(pen.color), pen.width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        if (pen.dashed)
            p.setDashPattern({3, 3});
        m_painter.setPen(p);
        m_painter.setBrush(Qt::NoBrush);
        m_painter.drawPolyline(polygon(points));
    }
    void fillCircle(tempomap::PlotPoint centre, double radius, tempomap::PlotColor c) override
    {
        m_painter.setPen(Qt::NoPen);
        m_painter.setBrush(qcolor(c));
        m_painter.drawEllipse(QPointF(centre.x, centre.y), radius, radius);
    }
    void text(const tempomap::PlotText& t, tempomap::PlotColor c) override
    {
        const QFont& font = m_fonts[static_cast<size_t>(t.font)];
        const QString s = QString::fromStdString(t.text);
        const double w = QFontMetricsF(font).horizontalAdvance(s);
        // Anchors the text by its measured width: a Center text at x = 100 that is 40 wide starts
        // at 80, and a Right text ends at x.
        const double left = t.align == tempomap::TextAlign::Left     ? t.x
                            : t.align == tempomap::TextAlign::Center ? t.x - w / 2
                                                                     : t.x - w;
        m_painter.setFont(font);
        m_painter.setPen(qcolor(c));
        // Vertical text is turned -90 degrees about (x, baseline), so it starts at the anchor
        // point and reads upward from there.
        if (t.vertical) {
            m_painter.save();
            m_painter.translate(t.x, t.baseline);
            m_painter.rotate(-90);
            m_painter.drawText(QPointF(0, 0), s);
            m_painter.restore();
            return;
        }
        m_painter.drawText(QPointF(left, t.baseline), s);
    }

private:
    QPainter& m_painter;
    std::array<QFont, 3> m_fonts;
};

} // namespace

// Uses the first of the three families that is installed, and sets the size in pixels to match the
// plot's coordinates, truncated (11.8 gives 11); only labels are not bold.
QFont plotFont(PlotFont font, const PlotFontSizes& sizes)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    const double size = font == PlotFont::Label       ? sizes.label
                        : font == PlotFont::Signature ? sizes.signature
                                                      : sizes.title;
    f.setPixelSize(static_cast<int>(size));
    f.setBold(font != PlotFont::Label);
    return f;
}

TempoMapPlot layoutTempoMapPicture(const tempomap::TempoMapPlotInput& input, QSize size)
{
    // The sizes chosen here go to both the metrics and the layout, and the plot carries them as
    // plot.fonts for the canvas.
    const PlotFontSizes sizes = tempomap::plotFontSizesFor(size.width(), size.height());
    const QtPlotMetrics metrics(sizes);
    return tempomap::layoutTempoMap(input, size.width(), size.height(), metrics, sizes);
}

void paintTempoMap(QPainter& painter, const TempoMapPlot& plot)
{
    // save and restore keep the render hints and the pen, brush and font the canvas sets from
    // leaking into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    PainterCanvas canvas(painter, plot.fonts);
    tempomap::drawTempoMap(plot, canvas);
    painter.restore();
}

QImage renderTempoMap(const tempomap::TempoMapPlotInput& input, QSize size, qreal devicePixelRatio)
{
    // A null image is returned for an empty input or a zero-area size, and nothing is drawn.
    if (input.items.empty() || size.isEmpty())
        return {};
    // The buffer is size times the ratio, e.g. 340x160 at 2 gives 680x320, while painting stays in
    // logical units.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintTempoMap(painter, layoutTempoMapPicture(input, size));
    return image;
}

bool saveTempoMapPicture(const tempomap::TempoMapPlotInput& input, QSize size, const QString& path, QString* reason)
{
    auto fail = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("svg"))
        return fail(QStringLiteral("%1: the picture is written as .png or .svg").arg(path));
    if (input.items.empty())
        return fail(QStringLiteral("no tempo map to draw"));
    // These checks all run before the file is opened, so a bad suffix, an empty map or a size
    // outside 80x60 to 16384 leaves the path untouched.
    if (size.width() < 80 || size.height() < 60 || size.width() > 16384 || size.height() > 16384)
        return fail(QStringLiteral("a picture of %1x%2 pixels: each side must be 80x60 to 16384 pixels")
                        .arg(size.width())
                        .arg(size.height()));
    // QSaveFile writes to a temporary file and replaces the target only on commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("%1: cannot write: %2").arg(path, file.errorString()));
    if (suffix == QLatin1String("svg")) {
        const std::string svg = tempomap::tempoMapSvg(layoutTempoMapPicture(input, size));
        file.write(svg.data(), static_cast<qint64>(svg.size()));
    } else if (!renderTempoMap(input, size).save(&file, "PNG")) {
        // Drops the temporary file so the target keeps its old content.
        file.cancelWriting();
        return fail(QStringLiteral("%1: the PNG could not be written").arg(path));
    }
    if (!file.commit())
        return fail(QStringLiteral("%1: cannot write: %2").arg(path, file.errorString()));
    return true;
}

} // namespace tempolor::ui
