#pragma once
// Where a tempo-map picture is drawn: a few drawing operations that QPainter
// (screen, PNG) and the SVG writer both provide. drawTempoMap decides the
// colours, pens and order once for both.
#include "tempolor/tempomap/TempoMapPlot.h"

#include <cstdint>
#include <vector>

namespace tempolor::tempomap {

struct PlotColor {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct PlotPen {
    PlotColor color;
    double width = 1;
    bool dashed = false;
};

class PlotCanvas {
public:
    virtual ~PlotCanvas() = default;
    virtual void fillRect(const PlotRect& rect, PlotColor color) = 0;
    virtual void fillPolygon(const std::vector<PlotPoint>& points, PlotColor color) = 0;
    virtual void polyline(const std::vector<PlotPoint>& points, const PlotPen& pen) = 0;
    virtual void fillCircle(PlotPoint centre, double radius, PlotColor color) = 0;
    // The font's pixel size is the plot's (PlotFontSizes); Signature and
    // Title are bold.
    virtual void text(const PlotText& text, PlotColor color) = 0;
};

// The whole picture, background first. An empty plot draws nothing.
void drawTempoMap(const TempoMapPlot& plot, PlotCanvas& canvas);

} // namespace tempolor::tempomap
