/*
 * Turns a TempoMapPlot into SVG text by running the shared drawTempoMap against a canvas that
 * appends one SVG element per drawing call. Document order equals call order, which gives SVG's
 * back-to-front stacking. Helpers format numbers compactly, write colours with an opacity
 * attribute when needed, and escape text for XML. tempoMapSvg wraps the collected body in an svg
 * root sized to the plot.
 */
#include "tempolor/tempomap/SvgPlotWriter.h"

#include "tempolor/tempomap/PlotCanvas.h"

#include <cstdio>

namespace tempolor::tempomap {

// Outside the unnamed namespace because the header declares it extern.
const char* const kPlotFontFamilies = "Liberation Sans, Arial, Helvetica, sans-serif";

namespace {

std::string num(double v)
{
    char buf[32];
    // Two decimals, then trailing zeros and a bare point are dropped: 12.50 gives "12.5", 3.00
    // gives "3", and -0.001 gives "-0.00", then "-0", which becomes "0".
    std::snprintf(buf, sizeof buf, "%.2f", v);
    std::string s = buf;
    while (s.back() == '0')
        s.pop_back();
    if (s.back() == '.')
        s.pop_back();
    return s == "-0" ? "0" : s;
}

// "#rrggbb", with the opacity attribute named when the colour is not opaque.
std::string colour(PlotColor c, const char* opacity = "fill-opacity")
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
    std::string s = buf;
    // Closes the colour attribute's quote and opens the opacity one; the caller writes the final
    // quote. Alpha 40 gives 40/255 ≈ 0.16.
    if (c.a != 255)
        s += std::string("\" ") + opacity + "=\"" + num(c.a / 255.0);
    return s;
}

std::string escaped(const std::string& text)
{
    std::string out;
    // Works byte by byte: the four markup characters become entities, and bytes from 0x20 up pass
    // unchanged, so UTF-8 sequences stay whole.
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // control characters are not allowed in XML 1.0
            if (static_cast<unsigned char>(ch) >= 0x20 || ch == '\t')
                out += ch;
        }
    }
    return out;
}

std::string points(const std::vector<PlotPoint>& list)
{
    std::string s;
    for (const PlotPoint& p : list) {
        if (!s.empty())
            s += ' ';
        // x,y pairs separated by spaces, the form the points attribute takes.
        s += num(p.x) + ',' + num(p.y);
    }
    return s;
}

class SvgCanvas : public PlotCanvas {
public:
    explicit SvgCanvas(const PlotFontSizes& fonts) : m_fonts(fonts) {}

    void fillRect(const PlotRect& r, PlotColor c) override
    {
        m_body += "<rect x=\"" + num(r.x) + "\" y=\"" + num(r.y) + "\" width=\"" + num(r.w) + "\" height=\"" +
                  num(r.h) + "\" fill=\"" + colour(c) + "\"/>\n";
    }
    void fillPolygon(const std::vector<PlotPoint>& list, PlotColor c) override
    {
        m_body += "<polygon points=\"" + points(list) + "\" fill=\"" + colour(c) + "\"/>\n";
    }
    void polyline(const std::vector<PlotPoint>& list, const PlotPen& pen) override
    {
        m_body += "<polyline points=\"" + points(list) + "\" fill=\"none\" stroke=\"" +
                  colour(pen.color, "stroke-opacity") + "\" stroke-width=\"" + num(pen.width) +
                  "\" stroke-linejoin=\"miter\"";
        if (pen.dashed)
            m_body += " stroke-dasharray=\"" + num(3 * pen.width) + ' ' + num(3 * pen.width) + '"';
        m_body += "/>\n";
    }
    void fillCircle(PlotPoint c, double radius, PlotColor color) override
    {
        m_body += "<circle cx=\"" + num(c.x) + "\" cy=\"" + num(c.y) + "\" r=\"" + num(radius) + "\" fill=\"" +
                  colour(color) + "\"/>\n";
    }
    void text(const PlotText& t, PlotColor c) override
    {
        const double size = t.font == PlotFont::Label       ? m_fonts.label
                            : t.font == PlotFont::Signature ? m_fonts.signature
                                                            : m_fonts.title;
        const char* anchor = t.align == TextAlign::Left ? "start" : t.align == TextAlign::Center ? "middle" : "end";
        m_body += "<text x=\"" + num(t.x) + "\" y=\"" + num(t.baseline) + "\" font-size=\"" + num(size) +
                  "\" text-anchor=\"" + anchor + "\"";
        // Signature and Title text is bold, matching the canvas's text contract.
        if (t.font != PlotFont::Label)
            m_body += " font-weight=\"bold\"";
        if (t.vertical)
            m_body += " transform=\"rotate(-90 " + num(t.x) + ' ' + num(t.baseline) + ")\"";
        m_body += " fill=\"" + colour(c) + "\">" + escaped(t.text) + "</text>\n";
    }
    const std::string& body() const { return m_body; }

private:
    PlotFontSizes m_fonts;
    std::string m_body;
};

} // namespace

std::string tempoMapSvg(const TempoMapPlot& plot)
{
    SvgCanvas canvas(plot.fonts);
    // The body is drawn before the root element is built; an empty plot gives an svg element with
    // no content.
    drawTempoMap(plot, canvas);
    const std::string w = num(plot.width), h = num(plot.height);
    // A viewBox equal to width and height makes one user unit one pixel.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
           w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h + "\" font-family=\"" + kPlotFontFamilies +
           "\">\n" + canvas.body() + "</svg>\n";
}

} // namespace tempolor::tempomap
