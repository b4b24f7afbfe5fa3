/*
 * Draws a laid-out TempoMapPlot onto any PlotCanvas in a fixed back-to-front order, so the screen,
 * PNG and SVG pictures match. Every position and text comes from the plot. This code only picks
 * colours, pen widths, dashing and stacking order, with small helpers for crisp one-pixel lines
 * and the repeat sign.
 */
#include "tempolor/tempomap/PlotCanvas.h"

namespace tempolor::tempomap {
namespace {

const PlotColor kBackground{255, 255, 255};
const PlotColor kAreaBackground{248, 250, 252};
const PlotColor kGrid{226, 230, 236};
const PlotColor kAxis{96, 104, 116};
// Black at alpha 24 of 255: a faint shade over the count-in region.
const PlotColor kCountIn{0, 0, 0, 24};
const PlotColor kGuide{150, 158, 170};
const PlotColor kLine{28, 91, 184};
// The line's blue at alpha 40, so the area under the tempo line is a light tint of it.
const PlotColor kFill{28, 91, 184, 40};
const PlotColor kTempoValue{20, 70, 150};
const PlotColor kText{40, 44, 52};
const PlotColor kInk{17, 17, 17};

// A 1-pixel line sits on pixel centres so that it stays sharp at scale 1.
void hairline(PlotCanvas& canvas, double x0, double y0, double x1, double y1, PlotColor color, bool dashed = false)
{
    // Only axis-parallel lines shift: a horizontal line at y = 10 is drawn at 10.5 and covers
    // exactly pixel row 10. Slanted lines stay as given.
    const double dx = x0 == x1 ? 0.5 : 0;
    const double dy = y0 == y1 ? 0.5 : 0;
    canvas.polyline({{x0 + dx, y0 + dy}, {x1 + dx, y1 + dy}}, PlotPen{color, 1, dashed});
}

void drawRepeatSign(const TempoMapPlot& plot, PlotCanvas& canvas)
{
    const double x = plot.loopX;
    const double top = plot.band.y + 3, bottom = plot.band.bottom();
    canvas.fillRect({x - 3, top, 3, bottom - top}, kInk);
    hairline(canvas, x - 7, top, x - 7, bottom, kInk);
    // Smaller dots when the label font is under 11 pixels.
    const double r = plot.fonts.label < 11 ? 1.6 : 2;
    canvas.fillCircle({x - 11, top + (bottom - top) / 3}, r, kInk);
    canvas.fillCircle({x - 11, top + 2 * (bottom - top) / 3}, r, kInk);
}

} // namespace

void drawTempoMap(const TempoMapPlot& plot, PlotCanvas& canvas)
{
    if (plot.empty)
        return;
    const PlotRect& a = plot.area;
    canvas.fillRect({0, 0, plot.width, plot.height}, kBackground);
    canvas.fillRect(a, kAreaBackground);
    if (plot.hasCountIn)
        canvas.fillRect(plot.countIn, kCountIn);
    // Only grid lines strictly inside the area are drawn, so none lies on the top edge or on the x
    // axis drawn later.
    for (const AxisTick& tick : plot.tempoTicks)
        if (tick.position > a.y && tick.position < a.bottom())
            hairline(canvas, a.x, tick.position, a.right(), tick.position, kGrid);

    // Signature changes: a dashed guide through the area where the numerals
    // are shown, a short mark in the band where they were thinned out.
    for (const SignatureMark& mark : plot.signatures) {
        // A guide on the area's left edge would run over the y axis, so there it stops at the
        // area's top.
        if (mark.labelled && mark.x > a.x + 1)
            hairline(canvas, mark.x, plot.band.y, mark.x, a.bottom(), kGuide, true);
        else if (mark.labelled)
            hairline(canvas, mark.x, plot.band.y, mark.x, a.y, kGuide);
        else
            hairline(canvas, mark.x, plot.band.bottom() - 5, mark.x, plot.band.bottom(), kGuide);
    }

    // Closes the tempo line down to the area bottom under its last and first points to form the
    // fill polygon; plot.line must hold at least one point here.
    std::vector<PlotPoint> under = plot.line;
    under.push_back({plot.line.back().x, a.bottom()});
    under.push_back({plot.line.front().x, a.bottom()});
    canvas.fillPolygon(under, kFill);
    if (plot.hasCountIn)
        canvas.polyline({plot.countInFrom, plot.countInTo}, PlotPen{kLine, 1.5, true});
    // Drawn after the fill and the count-in line so that it stays on top of both.
    canvas.polyline(plot.line, PlotPen{kLine, 2, false});

    // Axes come after the fill so that the polygon does not cover them.
    hairline(canvas, a.x, a.y, a.x, a.bottom(), kAxis);
    hairline(canvas, a.x, a.bottom(), a.right(), a.bottom(), kAxis);
    for (const AxisTick& tick : plot.tempoTicks) {
        hairline(canvas, a.x - 4, tick.position, a.x, tick.position, kAxis);
        canvas.text(tick.label, kText);
    }
    for (const AxisTick& tick : plot.barTicks) {
        // Labelled bar ticks are 4 pixels long, the others 2.
        hairline(canvas, tick.position, a.bottom(), tick.position, a.bottom() + (tick.labelled ? 4 : 2), kAxis);
        if (tick.labelled)
            canvas.text(tick.label, kText);
    }
    for (const SignatureMark& mark : plot.signatures)
        if (mark.labelled) {
            canvas.text(mark.upper, kInk);
            canvas.text(mark.lower, kInk);
        }
    for (const PlotText& t : plot.tempoLabels)
        canvas.text(t, kTempoValue);
    for (const PlotText& t : plot.texts)
        canvas.text(t, t.font == PlotFont::Title ? kInk : kText);
    // Drawn last, above everything else.
    if (plot.loop)
        drawRepeatSign(plot, canvas);
}

} // namespace tempolor::tempomap
