#pragma once
// The picture of a slot's tempo map as geometry: where the step line (tempo
// over bars), the time-signature marks, the count-in shading, the loop mark,
// the axes and their labels go, in logical coordinates (y grows downward).
// It is computed from the slot's items, the same ones the device receives,
// so the picture shows what the device will play. Drawing is left to a
// PlotCanvas (see PlotCanvas.h); the text sizes come from the drawing side.
#include "tempolor/tempomap/TempoMapItem.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tempolor::tempomap {

enum class PlotFont {
    Label,     // tick labels, tempo values on the line, count-in
    Signature, // the stacked numerals of a time signature (bold)
    Title,     // the slot's name above the picture (bold)
};

// Pixel sizes of the three fonts.
struct PlotFontSizes {
    double label = 11;
    double signature = 12;
    double title = 13;
};

// Smaller fonts for a small picture (the preview on a slot's name field).
PlotFontSizes plotFontSizesFor(double width, double height);

// Text measures as the drawing side's fonts give them (UTF-8 text).
class PlotTextMetrics {
public:
    virtual ~PlotTextMetrics() = default;
    virtual double width(const std::string& text, PlotFont font) const = 0;
    virtual double ascent(PlotFont font) const = 0;
    virtual double descent(PlotFont font) const = 0;
};

struct PlotRect {
    double x = 0, y = 0, w = 0, h = 0;
    double right() const { return x + w; }
    double bottom() const { return y + h; }
};

struct PlotPoint {
    double x = 0, y = 0;
    bool operator==(const PlotPoint&) const = default;
};

enum class TextAlign { Left, Center, Right };

// One text: x is where the align puts it, baseline its baseline. A
// vertical text is turned a quarter left: it reads upward from (x,
// baseline), along the vertical line x (left aligned only).
struct PlotText {
    std::string text;
    double x = 0, baseline = 0;
    TextAlign align = TextAlign::Left;
    PlotFont font = PlotFont::Label;
    double width = 0; // as measured
    bool vertical = false;
};

// One item that takes bars: a horizontal run of the step line.
struct TempoStep {
    size_t item = 0;       // index in the slot's items
    unsigned firstBar = 1; // bar numbers count from 1
    unsigned bars = 0;
    uint16_t tempo = 0; // hundredths of a beat per minute
    double x0 = 0, x1 = 0, y = 0;
};

// A time signature that starts at a bar (the first one, then each change).
struct SignatureMark {
    size_t item = 0;
    unsigned bar = 1;
    unsigned numerator = 0, denominator = 0;
    double x = 0;
    bool labelled = false; // the numerals are shown (thinned where they would collide)
    PlotText upper, lower; // the numerals, when labelled
};

struct AxisTick {
    double value = 0;    // bar number or beats per minute
    double position = 0; // x for bars, y for tempo
    bool labelled = false;
    PlotText label;
};

struct TempoMapPlotInput {
    std::vector<TempoMapItem> items;
    int countIn = 0; // bars before bar 1
    bool loop = false;
    std::string title; // shown above the picture when not empty (UTF-8)
};

struct TempoMapPlot {
    bool empty = true; // no items: nothing is drawn
    double width = 0, height = 0;
    PlotFontSizes fonts;

    PlotRect area; // bars across, tempo upward
    PlotRect band; // the strip above the area: signatures and the loop mark

    unsigned totalBars = 0;            // the sum of the items' bars
    double barFrom = 0, barTo = 1;     // across the area; bar n spans [n - 1, n]
    double tempoFrom = 0, tempoTo = 1; // beats per minute at the area's bottom and top

    std::vector<TempoStep> steps; // every item that takes bars, in order
    std::vector<PlotPoint> line;  // the step line through all of them, never thinned
    std::vector<SignatureMark> signatures;
    std::vector<AxisTick> barTicks, tempoTicks;
    std::vector<PlotText> tempoLabels; // tempo values on the line, where they fit
    std::vector<PlotText> texts;       // axis title, count-in text, title

    bool hasCountIn = false;
    PlotRect countIn;                 // shaded: the count-in bars before bar 1
    PlotPoint countInFrom, countInTo; // the first tempo over the count-in (dashed)

    bool loop = false;
    double loopX = 0; // the repeat sign's right edge: the end of the last bar

    double xOfBar(double barCoordinate) const;
    double yOfTempo(double beatsPerMinute) const;
};

// The geometry of a picture of the given logical size. An input without
// items gives an empty plot.
TempoMapPlot layoutTempoMap(const TempoMapPlotInput& input, double width, double height, const PlotTextMetrics& metrics,
                            const PlotFontSizes& fonts);

// "120", "92.5", "96.25": a tempo in hundredths as beats per minute.
std::string tempoText(uint16_t hundredths);

} // namespace tempolor::tempomap
