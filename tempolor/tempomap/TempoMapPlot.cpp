#include "tempolor/tempomap/TempoMapPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tempolor::tempomap {
namespace {

// Tempo steps narrower than this in beats per minute would make a change of
// a few hundredths look like a leap: the axis always spans at least this.
constexpr double kMinTempoSpan = 20.0;

struct Box {
    double left, top, right, bottom;
    bool overlaps(const Box& o, double gap) const
    {
        return left < o.right + gap && o.left < right + gap && top < o.bottom && o.top < bottom;
    }
};

class Layout {
public:
    Layout(const PlotTextMetrics& metrics) : m_metrics(metrics) {}

    PlotText text(std::string s, double x, double baseline, TextAlign align, PlotFont font) const
    {
        PlotText t;
        t.width = m_metrics.width(s, font);
        t.text = std::move(s);
        t.x = x;
        t.baseline = baseline;
        t.align = align;
        t.font = font;
        return t;
    }
    Box box(const PlotText& t) const
    {
        if (t.vertical) // reads upward from (x, baseline); the ascent lies to the left
            return {t.x - m_metrics.ascent(t.font), t.baseline - t.width, t.x + m_metrics.descent(t.font), t.baseline};
        const double left = t.align == TextAlign::Left     ? t.x
                            : t.align == TextAlign::Center ? t.x - t.width / 2
                                                           : t.x - t.width;
        return {left, t.baseline - m_metrics.ascent(t.font), left + t.width, t.baseline + m_metrics.descent(t.font)};
    }
    double height(PlotFont f) const { return m_metrics.ascent(f) + m_metrics.descent(f); }
    double ascent(PlotFont f) const { return m_metrics.ascent(f); }
    double descent(PlotFont f) const { return m_metrics.descent(f); }
    double width(const std::string& s, PlotFont f) const { return m_metrics.width(s, f); }

    // The text cut at the end (with an ellipsis) to fit the width.
    std::string elided(const std::string& s, PlotFont f, double maxWidth) const
    {
        if (width(s, f) <= maxWidth)
            return s;
        std::string cut = s;
        while (!cut.empty()) {
            cut.pop_back();
            while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80)
                cut.pop_back(); // never split a UTF-8 sequence
            const std::string candidate = cut + "\xE2\x80\xA6";
            if (width(candidate, f) <= maxWidth)
                return candidate;
        }
        return {};
    }

private:
    const PlotTextMetrics& m_metrics;
};

std::string numberText(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The tempo axis: a round step whose gridlines stay far enough apart for
// their labels, and a range of whole steps around [lo, hi].
void chooseTempoAxis(double lo, double hi, double areaHeight, double labelHeight, double& from, double& to,
                     double& step)
{
    if (hi - lo < kMinTempoSpan) {
        const double centre = (lo + hi) / 2;
        lo = centre - kMinTempoSpan / 2;
        hi = centre + kMinTempoSpan / 2;
        if (lo < 0) {
            hi -= lo;
            lo = 0;
        }
    }
    static const double steps[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 500, 1000};
    for (double s : steps) {
        step = s;
        from = std::max(0.0, std::floor((lo - 0.2 * s) / s) * s);
        to = std::ceil((hi + 0.2 * s) / s) * s;
        const double count = (to - from) / s;
        if (count <= 2 || areaHeight / count >= 2.2 * labelHeight)
            return;
    }
}

} // namespace

PlotFontSizes plotFontSizesFor(double width, double height)
{
    if (width < 400 || height < 200)
        return PlotFontSizes{9, 10, 11};
    return PlotFontSizes{};
}

double TempoMapPlot::xOfBar(double barCoordinate) const
{
    return area.x + (barCoordinate - barFrom) / (barTo - barFrom) * area.w;
}

double TempoMapPlot::yOfTempo(double beatsPerMinute) const
{
    return area.bottom() - (beatsPerMinute - tempoFrom) / (tempoTo - tempoFrom) * area.h;
}

std::string tempoText(uint16_t hundredths)
{
    char buf[16];
    if (hundredths % 100 == 0)
        std::snprintf(buf, sizeof buf, "%u", hundredths / 100u);
    else if (hundredths % 10 == 0)
        std::snprintf(buf, sizeof buf, "%u.%u", hundredths / 100u, hundredths % 100u / 10u);
    else
        std::snprintf(buf, sizeof buf, "%u.%02u", hundredths / 100u, hundredths % 100u);
    return buf;
}

TempoMapPlot layoutTempoMap(const TempoMapPlotInput& input, double width, double height, const PlotTextMetrics& metrics,
                            const PlotFontSizes& fonts)
{
    TempoMapPlot plot;
    plot.width = width;
    plot.height = height;
    plot.fonts = fonts;
    if (input.items.empty())
        return plot;
    plot.empty = false;
    const Layout L(metrics);
    const double pad = fonts.label < 11 ? 4 : 8;
    const int countIn = std::clamp(input.countIn, 0, 127);

    // What the device plays: the items that take bars. A map of nothing
    // but 0-bar items is shown as its first item over one bar.
    std::vector<size_t> played;
    unsigned total = 0;
    for (size_t i = 0; i < input.items.size(); ++i)
        if (input.items[i].bars() > 0) {
            played.push_back(i);
            total += input.items[i].bars();
        }
    const bool nothingPlayed = played.empty();
    if (nothingPlayed)
        played.push_back(0);
    plot.totalBars = total;
    plot.barFrom = -countIn;
    plot.barTo = nothingPlayed ? 1 : total;

    double lo = 1e9, hi = -1;
    for (size_t i : played) {
        const double bpm = input.items[i].tempo() / 100.0;
        lo = std::min(lo, bpm);
        hi = std::max(hi, bpm);
    }

    // Rows from the top: title, signature band, area, bar labels.
    double top = pad;
    if (!input.title.empty()) {
        PlotText title = L.text(L.elided(input.title, PlotFont::Title, width - 2 * pad), pad,
                                top + L.ascent(PlotFont::Title), TextAlign::Left, PlotFont::Title);
        plot.texts.push_back(title);
        top += L.height(PlotFont::Title) + pad / 2;
    }
    const double sigHeight = L.height(PlotFont::Signature);
    const double labelHeight = L.height(PlotFont::Label);
    plot.band.y = top;
    plot.band.h = 2 * sigHeight + 4;
    // The area's edges fall on whole pixels, so that its axes stay sharp.
    plot.band.y = std::round(plot.band.y);
    plot.band.h = std::round(plot.band.h);
    plot.area.y = plot.band.bottom();
    plot.area.h = std::max(1.0, std::floor(height - pad - labelHeight - 4 - plot.area.y));

    double tempoStep = 1;
    chooseTempoAxis(lo, hi, plot.area.h, labelHeight, plot.tempoFrom, plot.tempoTo, tempoStep);

    // The left margin holds the tempo labels and the axis title.
    const std::string bpmTitle = "BPM";
    double labelColumn = L.width(bpmTitle, PlotFont::Label);
    for (double v = plot.tempoFrom; v <= plot.tempoTo + 1e-9; v += tempoStep)
        labelColumn = std::max(labelColumn, L.width(numberText(v), PlotFont::Label));
    plot.area.x = std::ceil(pad + labelColumn + 5);
    plot.area.w = std::max(1.0, std::floor(width - pad - plot.area.x));
    plot.band.x = plot.area.x;
    plot.band.w = plot.area.w;

    // Tempo ticks and labels: every one labelled (the step keeps them apart).
    const double labelShift = (L.ascent(PlotFont::Label) - L.descent(PlotFont::Label)) / 2;
    for (double v = plot.tempoFrom; v <= plot.tempoTo + 1e-9; v += tempoStep) {
        AxisTick tick;
        tick.value = v;
        tick.position = std::round(plot.yOfTempo(v));
        tick.labelled = true;
        tick.label =
            L.text(numberText(v), plot.area.x - 5, tick.position + labelShift, TextAlign::Right, PlotFont::Label);
        plot.tempoTicks.push_back(tick);
    }
    const double topLabelTop = plot.tempoTicks.back().position + labelShift - L.ascent(PlotFont::Label);
    plot.texts.push_back(L.text(bpmTitle, plot.area.x - 5,
                                std::min(plot.area.y - 2, topLabelTop - 3) - L.descent(PlotFont::Label),
                                TextAlign::Right, PlotFont::Label));

    // Bar ticks: bar 1 and the multiples of a round step, thinned so that
    // no two labels touch.
    const double pxPerBar = plot.area.w / (plot.barTo - plot.barFrom);
    const unsigned lastBar = std::max(total, 1u);
    const double widest = L.width(numberText(lastBar), PlotFont::Label);
    unsigned barStep = 1;
    for (unsigned s : {1u, 2u, 5u, 10u, 20u, 50u, 100u, 200u, 500u, 1000u, 2000u, 5000u, 10000u, 20000u, 50000u}) {
        barStep = s;
        if (s * pxPerBar >= widest + 8)
            break;
    }
    const double barBaseline = plot.area.bottom() + 4 + L.ascent(PlotFont::Label);
    double lastRight = -1e9;
    auto addBarTick = [&](unsigned bar) {
        AxisTick tick;
        tick.value = bar;
        tick.position = std::round(plot.xOfBar(bar - 1.0));
        // "bar 1" starts at its tick, clear of the tempo labels on the left.
        tick.label = bar == 1 ? L.text("bar 1", tick.position, barBaseline, TextAlign::Left, PlotFont::Label)
                              : L.text(numberText(bar), tick.position, barBaseline, TextAlign::Center, PlotFont::Label);
        const Box b = L.box(tick.label);
        tick.labelled = b.left >= lastRight + 6 && b.right <= width - 1 && b.left >= 1;
        if (tick.labelled)
            lastRight = b.right;
        plot.barTicks.push_back(tick);
    };
    addBarTick(1);
    for (unsigned bar = barStep; bar <= lastBar; bar += barStep)
        if (bar != 1)
            addBarTick(bar);

    // The step line: one run per item that takes bars, none left out.
    unsigned bar = 1;
    size_t playedIndex = 0;
    for (size_t i = 0; i < input.items.size(); ++i) {
        const TempoMapItem& item = input.items[i];
        if (playedIndex >= played.size() || played[playedIndex] != i) {
            continue;
        }
        ++playedIndex;
        TempoStep step;
        step.item = i;
        step.firstBar = bar;
        step.bars = item.bars();
        step.tempo = item.tempo();
        const unsigned span = nothingPlayed ? 1 : item.bars();
        step.x0 = std::round(plot.xOfBar(bar - 1.0));
        step.x1 = std::round(plot.xOfBar(bar - 1.0 + span));
        step.y = std::round(plot.yOfTempo(item.tempo() / 100.0));
        bar += item.bars();
        plot.steps.push_back(step);
        plot.line.push_back({step.x0, step.y});
        plot.line.push_back({step.x1, step.y});
    }

    std::vector<Box> taken; // label boxes inside the area

    if (countIn > 0) {
        plot.hasCountIn = true;
        const double x0 = std::round(plot.xOfBar(-countIn));
        const double x1 = std::round(plot.xOfBar(0));
        plot.countIn = {x0, plot.area.y, x1 - x0, plot.area.h};
        plot.countInFrom = {x0, plot.steps.front().y};
        plot.countInTo = {x1, plot.steps.front().y};
        // "count-in" across the strip, or upward along it when it is narrow.
        PlotText t = L.text("count-in", (x0 + x1) / 2, plot.area.y + 3 + L.ascent(PlotFont::Label), TextAlign::Center,
                            PlotFont::Label);
        if (t.width + 4 > x1 - x0) {
            // Above the count-in's tempo line, or else below it.
            const double lineY = plot.countInFrom.y;
            t.vertical = true;
            t.align = TextAlign::Left;
            t.x = (x0 + x1) / 2 + (L.ascent(PlotFont::Label) - L.descent(PlotFont::Label)) / 2;
            t.baseline = lineY - 5 - plot.area.y >= t.width + 4 ? plot.area.y + 4 + t.width : plot.area.bottom() - 4;
            if (t.baseline - t.width < lineY + 5 && t.baseline > lineY - 5)
                t.baseline = -1; // room on neither side: no name
        }
        const Box b = L.box(t);
        if (b.left >= x0 + 1 && b.right <= x1 - 1 && b.top >= plot.area.y && b.bottom <= plot.area.bottom() - 2) {
            taken.push_back(b);
            plot.texts.push_back(std::move(t));
        }
    }

    // The loop mark: a repeat sign at the end of the last bar, in the band.
    plot.loop = input.loop;
    plot.loopX = std::round(plot.xOfBar(plot.barTo));
    const double bandLimit = plot.loop ? plot.loopX - 13 : plot.band.right();

    // Signature marks: the first signature and every change, numerals
    // stacked as in a score, thinned where they would collide.
    double numeralsRight = -1e9;
    unsigned previousNumerator = 0, previousDenominator = 0;
    for (const TempoStep& step : plot.steps) {
        const TempoMapItem& item = input.items[step.item];
        if (!plot.signatures.empty() && item.numerator() == previousNumerator &&
            item.denominator() == previousDenominator)
            continue;
        previousNumerator = item.numerator();
        previousDenominator = item.denominator();
        SignatureMark mark;
        mark.item = step.item;
        mark.bar = step.firstBar;
        mark.numerator = item.numerator();
        mark.denominator = item.denominator();
        mark.x = step.x0;
        const std::string upper = numberText(mark.numerator);
        const std::string lower = numberText(mark.denominator);
        const double column = std::max(L.width(upper, PlotFont::Signature), L.width(lower, PlotFont::Signature));
        // Right after the mark, or moved a little further right when the
        // numerals before it are in the way (a single odd bar: its return
        // to the old signature is still named); else left out.
        const double left = std::max(mark.x + 3, numeralsRight + 4);
        if (left - (mark.x + 3) <= column && left + column <= bandLimit) {
            mark.labelled = true;
            const double upperBaseline = plot.band.y + 2 + L.ascent(PlotFont::Signature);
            mark.upper = L.text(upper, left + column / 2, upperBaseline, TextAlign::Center, PlotFont::Signature);
            mark.lower =
                L.text(lower, left + column / 2, upperBaseline + sigHeight, TextAlign::Center, PlotFont::Signature);
            numeralsRight = left + column;
        }
        plot.signatures.push_back(std::move(mark));
    }

    // Tempo values on the line: one per run (items of one tempo in a row),
    // above the line or else below it, where it touches neither the line
    // nor another label. A wide run keeps its value at its start; a narrow
    // one (the bottom of a ritardando, the top of an accelerando) has it
    // centred, reaching over its neighbours when they lie clear of it.
    const double lineLeft = plot.steps.front().x0;
    auto lineSpans = [&](const Box& b) {
        // The line is connected: between two of its heights inside the
        // box's columns it passes every height in between.
        double top = 1e9, bottom = -1e9;
        auto it = std::lower_bound(plot.steps.begin(), plot.steps.end(), b.left - 2,
                                   [](const TempoStep& step, double x) { return step.x1 < x; });
        for (; it != plot.steps.end() && it->x0 <= b.right + 2; ++it) {
            top = std::min(top, it->y);
            bottom = std::max(bottom, it->y);
        }
        return top <= b.bottom + 2 && bottom >= b.top - 2;
    };
    for (size_t s = 0; s < plot.steps.size();) {
        size_t end = s + 1;
        while (end < plot.steps.size() && plot.steps[end].tempo == plot.steps[s].tempo)
            ++end;
        const TempoStep& first = plot.steps[s];
        const double runRight = plot.steps[end - 1].x1;
        s = end;
        const std::string value = tempoText(first.tempo);
        const double w = L.width(value, PlotFont::Label);
        double left = first.x0 + 4;
        if (runRight - first.x0 < w + 8)
            left = std::clamp((first.x0 + runRight - w) / 2, lineLeft, plot.area.right() - w);
        const double above = first.y - 4 - L.descent(PlotFont::Label);
        const double below = first.y + 4 + L.ascent(PlotFont::Label);
        for (double baseline : {above, below}) {
            PlotText t = L.text(value, left, baseline, TextAlign::Left, PlotFont::Label);
            const Box b = L.box(t);
            if (b.top < plot.area.y + 1 || b.bottom > plot.area.bottom() - 1)
                continue;
            if (std::any_of(taken.begin(), taken.end(), [&](const Box& o) { return o.overlaps(b, 4); }))
                continue;
            if (lineSpans(b))
                continue;
            taken.push_back(b);
            plot.tempoLabels.push_back(std::move(t));
            break;
        }
    }
    return plot;
}

} // namespace tempolor::tempomap
