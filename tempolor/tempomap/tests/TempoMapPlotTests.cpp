// The tempo-map picture's geometry, checked against the items it is drawn
// from: the steps at their bars, the signature marks at theirs, the
// count-in and loop marks, axes and label thinning; and the SVG writer.
#include "tempolor/tempomap/PlotCanvas.h"
#include "tempolor/tempomap/SvgPlotWriter.h"
#include "tempolor/tempomap/TempoMapPlot.h"

#include <QString>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

using namespace tempolor::tempomap;

namespace {

// Every character as wide as 0.6 of the font size.
class FixedMetrics : public PlotTextMetrics {
public:
    // Deterministic text metrics, so that label boxes in the checks match what the layout computed
    // with the same sizes.
    explicit FixedMetrics(PlotFontSizes sizes) : m_sizes(sizes) {}
    double width(const std::string& text, PlotFont font) const override
    {
        return 0.6 * size(font) * QString::fromStdString(text).size();
    }
    double ascent(PlotFont font) const override { return 0.8 * size(font); }
    double descent(PlotFont font) const override { return 0.25 * size(font); }

private:
    // Label and Signature fonts map to their own sizes; every other font uses the title size.
    double size(PlotFont f) const
    {
        return f == PlotFont::Label ? m_sizes.label : f == PlotFont::Signature ? m_sizes.signature : m_sizes.title;
    }
    PlotFontSizes m_sizes;
};

// The font sizes come from the picture size and are handed both to the metrics and to the layout,
// so boxOf() can later rebuild the same measurements from plot.fonts.
TempoMapPlot layout(const TempoMapPlotInput& input, double w = 640, double h = 300)
{
    const PlotFontSizes sizes = plotFontSizesFor(w, h);
    return layoutTempoMap(input, w, h, FixedMetrics(sizes), sizes);
}

// Converts BPM to hundredths of a BPM, rounded: 116 becomes 11600.
TempoMapItem item(unsigned num, unsigned exp, unsigned bars, double bpm)
{
    return TempoMapItem::make(num, exp, bars, static_cast<uint16_t>(bpm * 100 + 0.5));
}

struct Box {
    double left, top, right, bottom;
};
// A vertical text runs upward from its baseline point. Its box spans ascent to the left of x and
// descent to the right, from baseline - width up to baseline.
Box boxOf(const PlotText& t, const TempoMapPlot& plot)
{
    const FixedMetrics m(plot.fonts);
    if (t.vertical)
        return {t.x - m.ascent(t.font), t.baseline - t.width, t.x + m.descent(t.font), t.baseline};
    // x is the left edge, the centre or the right edge of a horizontal text, depending on its
    // alignment.
    const double left = t.align == TextAlign::Left     ? t.x
                        : t.align == TextAlign::Center ? t.x - t.width / 2
                                                       : t.x - t.width;
    return {left, t.baseline - m.ascent(t.font), left + t.width, t.baseline + m.descent(t.font)};
}

// Every text the picture shows.
std::vector<PlotText> allTexts(const TempoMapPlot& plot)
{
    // Only labelled ticks and signature marks contribute texts; unlabelled ones were thinned away.
    std::vector<PlotText> out = plot.texts;
    out.insert(out.end(), plot.tempoLabels.begin(), plot.tempoLabels.end());
    for (const AxisTick& t : plot.tempoTicks)
        if (t.labelled)
            out.push_back(t.label);
    for (const AxisTick& t : plot.barTicks)
        if (t.labelled)
            out.push_back(t.label);
    for (const SignatureMark& s : plot.signatures)
        if (s.labelled) {
            out.push_back(s.upper);
            out.push_back(s.lower);
        }
    return out;
}

// No two texts overlap and all lie inside the picture.
void expectTextsApartAndInside(const TempoMapPlot& plot)
{
    // Each pair of texts is compared once, so a layout with n texts costs n(n-1)/2 checks.
    const std::vector<PlotText> texts = allTexts(plot);
    for (size_t i = 0; i < texts.size(); ++i) {
        const Box a = boxOf(texts[i], plot);
        EXPECT_GE(a.left, 0) << texts[i].text;
        EXPECT_GE(a.top, 0) << texts[i].text;
        EXPECT_LE(a.right, plot.width) << texts[i].text;
        EXPECT_LE(a.bottom, plot.height) << texts[i].text;
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const Box b = boxOf(texts[j], plot);
            const double e = 1e-6;
            // Two boxes are apart when they are separated on either axis. The 1e-6 lets boxes that
            // just touch pass.
            const bool apart =
                a.right <= b.left + e || b.right <= a.left + e || a.bottom <= b.top + e || b.bottom <= a.top + e;
            EXPECT_TRUE(apart) << "'" << texts[i].text << "' and '" << texts[j].text << "' overlap";
        }
    }
}

// A ritardando over bars 9-12 into a 7/8 bar at bar 13, then 4/4 again.
const std::vector<TempoMapItem> kSong = {
    item(4, 2, 8, 120), item(4, 2, 1, 116), item(4, 2, 1, 112), item(4, 2, 1, 108),
    item(4, 2, 1, 104), item(7, 3, 1, 100), item(4, 2, 3, 100),
};

} // namespace

TEST(TempoMapPlot, StepsFallAtTheirBarsAndTempos)
{
    // kSong is 8 + 4 + 1 + 3 = 16 bars. Its steps begin at bars 1, 9, 10, 11, 12, 13 and 14.
    const TempoMapPlot plot = layout({kSong, 0, false, "Song"});
    ASSERT_FALSE(plot.empty);
    EXPECT_EQ(plot.totalBars, 16u);
    ASSERT_EQ(plot.steps.size(), kSong.size());
    const unsigned firstBars[] = {1, 9, 10, 11, 12, 13, 14};
    for (size_t i = 0; i < plot.steps.size(); ++i) {
        const TempoStep& s = plot.steps[i];
        EXPECT_EQ(s.item, i);
        EXPECT_EQ(s.firstBar, firstBars[i]);
        EXPECT_EQ(s.tempo, kSong[i].tempo());
        // xOfBar takes bars counted from 0, so the step starting at bar 9 begins at xOfBar(8) and
        // ends at xOfBar(8 + bars).
        EXPECT_NEAR(s.x0, plot.xOfBar(s.firstBar - 1), 0.5);
        EXPECT_NEAR(s.x1, plot.xOfBar(s.firstBar - 1 + s.bars), 0.5);
        EXPECT_NEAR(s.y, plot.yOfTempo(kSong[i].tempo() / 100.0), 0.5);
        EXPECT_GE(s.y, plot.area.y);
        EXPECT_LE(s.y, plot.area.bottom());
        if (i > 0) {
            // Exact equality: each step starts at the whole pixel where the previous one ended.
            EXPECT_EQ(s.x0, plot.steps[i - 1].x1) << "the line has no gap at bar " << s.firstBar;
            EXPECT_GE(s.y, plot.steps[i - 1].y) << "a slower tempo is lower";
        }
    }
    EXPECT_GT(plot.steps[1].y, plot.steps[0].y);
    // The step ends are rounded to whole pixels, so the line starts and ends at the rounded edges
    // of the plot area.
    EXPECT_EQ(plot.steps.front().x0, std::round(plot.area.x));
    EXPECT_EQ(plot.steps.back().x1, std::round(plot.area.right()));
    // The line runs through every step, in order.
    ASSERT_EQ(plot.line.size(), 2 * plot.steps.size());
    for (size_t i = 0; i < plot.steps.size(); ++i) {
        EXPECT_EQ(plot.line[2 * i], (PlotPoint{plot.steps[i].x0, plot.steps[i].y}));
        EXPECT_EQ(plot.line[2 * i + 1], (PlotPoint{plot.steps[i].x1, plot.steps[i].y}));
    }
    EXPECT_LE(plot.tempoFrom, 100);
    EXPECT_GE(plot.tempoTo, 120);
    expectTextsApartAndInside(plot);
}

TEST(TempoMapPlot, SignatureMarksAtTheirBars)
{
    // Seven items but three marks: a mark appears only where the signature changes, at bar 1
    // (4/4), bar 13 (7/8) and bar 14 (4/4).
    const TempoMapPlot plot = layout({kSong, 0, false, ""});
    ASSERT_EQ(plot.signatures.size(), 3u);
    const struct {
        unsigned bar, numerator, denominator;
    } expected[] = {{1, 4, 4}, {13, 7, 8}, {14, 4, 4}};
    for (size_t i = 0; i < 3; ++i) {
        const SignatureMark& m = plot.signatures[i];
        EXPECT_EQ(m.bar, expected[i].bar);
        EXPECT_EQ(m.numerator, expected[i].numerator);
        EXPECT_EQ(m.denominator, expected[i].denominator);
        EXPECT_NEAR(m.x, plot.xOfBar(m.bar - 1), 0.5);
        ASSERT_TRUE(m.labelled) << "room enough at 640 pixels";
        EXPECT_EQ(m.upper.text, std::to_string(expected[i].numerator));
        EXPECT_EQ(m.lower.text, std::to_string(expected[i].denominator));
        EXPECT_LT(m.upper.baseline, m.lower.baseline) << "numerator over denominator";
        // upper.x is the centre of the numeral. Its left edge must lie between the bar line and 3
        // pixels plus one numeral width past it.
        EXPECT_GE(m.upper.x - m.upper.width / 2, m.x) << "numerals start at their bar";
        EXPECT_LE(m.upper.x - m.upper.width / 2, m.x + 3 + m.upper.width) << "and stay near it";
        EXPECT_GE(m.upper.baseline - 0.8 * plot.fonts.signature, plot.band.y);
        EXPECT_LE(m.lower.baseline, plot.band.bottom());
    }
}

TEST(TempoMapPlot, ASingleOddBarKeepsItsReturnNamed)
{
    // One bar of 7/8 in 64: the 4/4 after it is a few pixels away.
    const TempoMapPlot plot = layout({{item(4, 2, 16, 112), item(7, 3, 1, 112), item(4, 2, 47, 112)}, 0, false, ""});
    ASSERT_EQ(plot.signatures.size(), 3u);
    EXPECT_TRUE(plot.signatures[1].labelled);
    EXPECT_TRUE(plot.signatures[2].labelled);
    EXPECT_EQ(plot.signatures[2].upper.text, "4");
    expectTextsApartAndInside(plot);
}

TEST(TempoMapPlot, CountInShadedBeforeBarOneAndLoopMarkAtTheEnd)
{
    const TempoMapPlot plain = layout({kSong, 0, false, ""});
    EXPECT_FALSE(plain.hasCountIn);
    EXPECT_FALSE(plain.loop);

    // Count-in 2 moves the axis start to bar -2, so the width holds 18 bars and the count-in strip
    // takes 2 of them.
    const TempoMapPlot plot = layout({kSong, 2, true, ""});
    EXPECT_EQ(plot.barFrom, -2);
    ASSERT_TRUE(plot.hasCountIn);
    EXPECT_NEAR(plot.countIn.x, plot.area.x, 0.5);
    EXPECT_NEAR(plot.countIn.right(), plot.xOfBar(0), 0.5);
    EXPECT_NEAR(plot.countIn.w, 2 * plot.area.w / 18, 1.0) << "2 of 18 bars";
    EXPECT_EQ(plot.countInFrom.y, plot.steps.front().y) << "the count-in runs at the first tempo";
    EXPECT_EQ(plot.countInTo.x, plot.steps.front().x0);
    // Named inside its strip: across it, or upward when it is narrow.
    const TempoMapPlot longSong = layout({std::vector<TempoMapItem>(10, item(4, 2, 8, 120)), 2, false, ""});
    for (const TempoMapPlot* p : {&plot, &longSong}) {
        const auto named =
            std::find_if(p->texts.begin(), p->texts.end(), [](const PlotText& t) { return t.text == "count-in"; });
        ASSERT_NE(named, p->texts.end());
        EXPECT_EQ(named->vertical, p == &longSong);
        const Box box = boxOf(*named, *p);
        EXPECT_GE(box.left, p->countIn.x);
        EXPECT_LE(box.right, p->countIn.right());
        EXPECT_GE(box.top, p->countIn.y);
    }
    // Bar 1 starts after the count-in, and the first tick says so.
    EXPECT_EQ(plot.steps.front().x0, std::round(plot.xOfBar(0)));
    ASSERT_FALSE(plot.barTicks.empty());
    EXPECT_EQ(plot.barTicks.front().label.text, "bar 1");
    EXPECT_EQ(plot.barTicks.front().position, plot.steps.front().x0);

    ASSERT_TRUE(plot.loop);
    EXPECT_NEAR(plot.loopX, plot.xOfBar(16), 0.5);
    EXPECT_NEAR(plot.loopX, plot.area.right(), 0.5);
    for (const SignatureMark& m : plot.signatures) {
        if (m.labelled) {
            // Numerals end at least 12 pixels before the loop mark, which sits at the right edge
            // after bar 16.
            EXPECT_LT(m.upper.x + m.upper.width / 2, plot.loopX - 12) << "numerals keep clear of the repeat sign";
        }
    }
    expectTextsApartAndInside(plot);
}

TEST(TempoMapPlot, TempoValuesSitAtTheEndsOfARitardando)
{
    // 120 for 16 bars, then one bar each down to 80, and 120 again.
    std::vector<TempoMapItem> items = {item(4, 2, 16, 120)};
    // Eight one-bar steps, 115 down to 80, between two 16-bar runs at 120. Step index 8 is
    // therefore the 80.
    for (int bpm = 115; bpm >= 80; bpm -= 5)
        items.push_back(item(4, 2, 1, bpm));
    items.push_back(item(4, 2, 16, 120));
    const TempoMapPlot plot = layout({items, 0, false, ""});
    std::vector<std::string> values;
    for (const PlotText& t : plot.tempoLabels)
        values.push_back(t.text);
    EXPECT_EQ(values, (std::vector<std::string>{"120", "80", "120"}));
    const TempoStep& slowest = plot.steps[8];
    ASSERT_EQ(slowest.tempo, 8000);
    // Greater y is lower on screen, so the "80" label sits under the lowest step.
    EXPECT_GT(plot.tempoLabels[1].baseline, slowest.y) << "under the bottom of the valley";
    expectTextsApartAndInside(plot);
}

TEST(TempoMapPlot, SingleTempoIsAFlatLineInsideTheAxis)
{
    for (double bpm : {120.0, 4.0, 640.0}) {
        // 120, a very slow and a very fast tempo, in a small 340 × 160 picture.
        const TempoMapPlot plot = layout({{item(3, 2, 32, bpm)}, 0, false, "Waltz"}, 340, 160);
        ASSERT_EQ(plot.steps.size(), 1u);
        ASSERT_EQ(plot.line.size(), 2u);
        EXPECT_EQ(plot.line[0].y, plot.line[1].y);
        // The tempo axis spans at least 20 BPM even when every step has the same tempo, so the
        // line stays strictly inside the area.
        EXPECT_GE(plot.tempoTo - plot.tempoFrom, 20) << "a flat line is not blown up to fill the height";
        EXPECT_GT(plot.line[0].y, plot.area.y) << bpm;
        EXPECT_LT(plot.line[0].y, plot.area.bottom()) << bpm;
        ASSERT_EQ(plot.signatures.size(), 1u);
        EXPECT_TRUE(plot.signatures[0].labelled);
        expectTextsApartAndInside(plot);
    }
}

TEST(TempoMapPlot, ClampLimitTemposStayOnTheAxis)
{
    // 0 and 65535 are the ends of the 16-bit tempo range. 65535 hundredths is 655.35 BPM, and the
    // axis must reach from 0 to it.
    const TempoMapPlot plot =
        layout({{TempoMapItem::make(4, 2, 4, 0), TempoMapItem::make(4, 2, 4, 65535), TempoMapItem::make(4, 2, 4, 1)},
                0,
                false,
                ""});
    ASSERT_EQ(plot.steps.size(), 3u);
    EXPECT_EQ(plot.tempoFrom, 0);
    EXPECT_GE(plot.tempoTo, 655.35);
    for (const TempoStep& s : plot.steps) {
        EXPECT_GE(s.y, plot.area.y);
        EXPECT_LE(s.y, plot.area.bottom());
    }
    EXPECT_LT(plot.steps[1].y, plot.steps[0].y);
    for (size_t i = 1; i < plot.tempoTicks.size(); ++i)
        EXPECT_GE(plot.tempoTicks[i - 1].position - plot.tempoTicks[i].position, 2 * 1.05 * plot.fonts.label);
    // Trailing zeros are dropped: 0 prints as "0", while 655.35 keeps its hundredths.
    EXPECT_EQ(tempoText(65535), "655.35");
    EXPECT_EQ(tempoText(0), "0");
    expectTextsApartAndInside(plot);
}

TEST(TempoMapPlot, ThousandsOfItemsThinTheLabelsButNeverTheLine)
{
    std::vector<TempoMapItem> items;
    // Alternating 4/4 and 3/4 makes every item a signature change, with 1 to 3 bars and tempos
    // from 60 to 156.
    for (int i = 0; i < 3000; ++i)
        items.push_back(item(i % 2 ? 3 : 4, 2, 1 + i % 3, 60 + (i % 97)));
    const TempoMapPlot plot = layout({items, 4, true, "Long"});
    ASSERT_EQ(plot.steps.size(), items.size());
    ASSERT_EQ(plot.line.size(), 2 * items.size());
    for (size_t i = 1; i < plot.steps.size(); ++i)
        ASSERT_EQ(plot.steps[i].firstBar, plot.steps[i - 1].firstBar + plot.steps[i - 1].bars);
    // Marks are never dropped, only their labels; the counts below bound how many stay labelled.
    ASSERT_EQ(plot.signatures.size(), items.size()) << "every change keeps its mark";
    size_t labelled = 0;
    for (const SignatureMark& m : plot.signatures)
        labelled += m.labelled;
    EXPECT_GT(labelled, 10u);
    EXPECT_LT(labelled, 200u);
    size_t barLabels = 0;
    for (const AxisTick& t : plot.barTicks)
        barLabels += t.labelled;
    EXPECT_GE(barLabels, 4u);
    EXPECT_LT(plot.barTicks.size(), 200u);
    expectTextsApartAndInside(plot);
}

TEST(TempoMapPlot, ZeroBarItemsTakeNoRoom)
{
    // An import of a file that ends at tick 0 gives one item of 0 bars.
    const TempoMapPlot only = layout({{TempoMapItem::make(4, 4, 0, 12000)}, 0, false, ""});
    ASSERT_FALSE(only.empty);
    EXPECT_EQ(only.totalBars, 0u);
    ASSERT_EQ(only.steps.size(), 1u);
    EXPECT_GT(only.steps[0].x1, only.steps[0].x0);

    // The middle 0-bar item gives no step. Item 2 keeps its own index and starts at bar 3, right
    // after item 0's two bars.
    const TempoMapPlot mixed = layout({{item(4, 2, 2, 120), item(7, 3, 0, 300), item(4, 2, 2, 90)}, 0, false, ""});
    ASSERT_EQ(mixed.steps.size(), 2u);
    EXPECT_EQ(mixed.steps[1].item, 2u);
    EXPECT_EQ(mixed.steps[1].firstBar, 3u);
    // The 300 BPM of the skipped item must not stretch the axis; the played tempos are only 120
    // and 90.
    EXPECT_EQ(mixed.signatures.size(), 1u) << "the 0-bar 7/8 is never played";
    EXPECT_LE(mixed.tempoTo, 200) << "nor is its tempo";
}

TEST(TempoMapPlot, EmptySlotHasNoPicture)
{
    // No items means an empty layout, whatever the count-in, loop and title.
    const TempoMapPlot plot = layout({{}, 3, true, "empty"});
    EXPECT_TRUE(plot.empty);
    EXPECT_TRUE(plot.steps.empty());
    struct Counting : PlotCanvas {
        int calls = 0;
        void fillRect(const PlotRect&, PlotColor) override { ++calls; }
        void fillPolygon(const std::vector<PlotPoint>&, PlotColor) override { ++calls; }
        void polyline(const std::vector<PlotPoint>&, const PlotPen&) override { ++calls; }
        void fillCircle(PlotPoint, double, PlotColor) override { ++calls; }
        void text(const PlotText&, PlotColor) override { ++calls; }
    } canvas;
    // Every drawing primitive is counted, so this checks that an empty plot draws nothing at all.
    drawTempoMap(plot, canvas);
    EXPECT_EQ(canvas.calls, 0);
}

TEST(TempoMapPlot, DrawingPassesTheWholeLineAndEveryText)
{
    std::vector<TempoMapItem> items;
    for (int i = 0; i < 1500; ++i)
        items.push_back(item(4, 2, 1, 80 + i % 40));
    // 1500 one-bar steps with a count-in and loop, in the small picture size.
    const TempoMapPlot plot = layout({items, 1, true, "Accelerando"}, 340, 160);
    struct Recording : PlotCanvas {
        std::vector<std::vector<PlotPoint>> lines;
        std::vector<std::string> texts;
        void fillRect(const PlotRect&, PlotColor) override {}
        void fillPolygon(const std::vector<PlotPoint>&, PlotColor) override {}
        void polyline(const std::vector<PlotPoint>& p, const PlotPen&) override { lines.push_back(p); }
        void fillCircle(PlotPoint, double, PlotColor) override {}
        void text(const PlotText& t, PlotColor) override { texts.push_back(t.text); }
    } canvas;
    drawTempoMap(plot, canvas);
    // The line goes to the canvas as exactly one polyline equal to plot.line, without being split
    // or thinned.
    EXPECT_EQ(std::count(canvas.lines.begin(), canvas.lines.end(), plot.line), 1);
    // The text count equals allTexts(), so drawing emits the same texts the overlap check
    // examined.
    EXPECT_EQ(canvas.texts.size(), allTexts(plot).size());
    EXPECT_NE(std::find(canvas.texts.begin(), canvas.texts.end(), "Accelerando"), canvas.texts.end());
}

TEST(TempoMapSvg, IsWellFormedAtTheRequestedSize)
{
    // The title holds &, < and " so that the writer's escaping is checked: the XML must parse, and
    // the read text must come back unchanged.
    const TempoMapPlot plot = layout({kSong, 2, true, "Rock & <Roll> \"live\""}, 800, 360);
    const QString svg = QString::fromStdString(tempoMapSvg(plot));
    QXmlStreamReader xml(svg);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    EXPECT_EQ(xml.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
    // The size appears in width, height and viewBox, so one unit is one pixel.
    EXPECT_EQ(xml.attributes().value("width"), QStringLiteral("800"));
    EXPECT_EQ(xml.attributes().value("height"), QStringLiteral("360"));
    EXPECT_EQ(xml.attributes().value("viewBox"), QStringLiteral("0 0 800 360"));
    QStringList texts;
    int polylines = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("text"))
            texts << xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QStringLiteral("polyline"))
            ++polylines;
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Rock & <Roll> \"live\"")));
    EXPECT_TRUE(texts.contains(QStringLiteral("7"))); // the 7/8 numerals
    EXPECT_TRUE(texts.contains(QStringLiteral("bar 1")));
    EXPECT_GT(polylines, 3);
}
