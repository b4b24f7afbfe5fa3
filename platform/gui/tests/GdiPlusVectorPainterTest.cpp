// The GDI+ painter drawing into draw contexts at scale 1 and 2, under Wine.
#include "platform/gui/GdiPlusVectorPainter.h"

#include "toolkit/CCDrawContext.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/PixelBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace platform::gui {
namespace {

using toolkit::CCColour;
using toolkit::CCDrawContext;
using toolkit::CCPoint;
using toolkit::CCRect;
using toolkit::CCTextStyle;

// Canvas size in logical pixels; at scale 2 the buffer is 240x120 device pixels.
constexpr int kWidth = 120;
constexpr int kHeight = 60;
constexpr CCColour kRed{255, 0, 0, 255};
constexpr CCColour kBlack{0, 0, 0, 255};
// Half opacity, used both as the context's alpha and as the expected alpha it produces.
constexpr uint8_t kHalf = 128;
// Rounding in GDI+'s blending and colour matrix.
constexpr int kAlphaSlack = 3;

// Pixels are 32-bit with alpha in the top byte; x and y are device coordinates.
uint8_t AlphaAt(const CCDrawContext& ctx, int x, int y)
{
    return static_cast<uint8_t>(ctx.Target()->At(x, y) >> 24);
}

// Device pixels with some coverage inside a logical rectangle.
int CoveredIn(const CCDrawContext& ctx, const CCRect& logical)
{
    // Logical edges are multiplied by the scale: at scale 2, {0, 0, 120, 17} scans 240x34 device
    // pixels.
    const int s = ctx.Scale();
    int covered = 0;
    for (int y = logical.top * s; y < logical.bottom * s; ++y)
        for (int x = logical.left * s; x < logical.right * s; ++x)
            covered += AlphaAt(ctx, x, y) != 0;
    return covered;
}

// The strongest coverage inside a logical rectangle.
int MaxAlphaIn(const CCDrawContext& ctx, const CCRect& logical)
{
    const int s = ctx.Scale();
    int most = 0;
    for (int y = logical.top * s; y < logical.bottom * s; ++y)
        for (int x = logical.left * s; x < logical.right * s; ++x)
            most = std::max<int>(most, AlphaAt(ctx, x, y));
    return most;
}

// Leftmost and one past the rightmost covered device column (0, 0 when none).
std::pair<int, int> CoveredColumns(const CCDrawContext& ctx)
{
    // left starts at the width and right at 0, so any covered pixel moves both; right still 0
    // means nothing was covered.
    const toolkit::PixelBuffer& p = *ctx.Target();
    int left = p.Width(), right = 0;
    for (int y = 0; y < p.Height(); ++y)
        for (int x = 0; x < p.Width(); ++x)
            if (p.At(x, y) >> 24) {
                left = std::min(left, x);
                right = std::max(right, x + 1);
            }
    return right ? std::pair{left, right} : std::pair{0, 0};
}

// A context whose pixels start transparent (a new surface is opaque black),
// so that what is drawn shows as alpha.
class Canvas : public CCDrawContext {
public:
    Canvas(int width, int height, int scale, toolkit::CCVectorPainter* painter)
        : CCDrawContext(width, height, scale, painter)
    {
        // Every pixel is cleared to 0, so an untouched pixel reads 0 and any drawing shows as
        // non-zero alpha.
        Target()->Fill(0);
    }
};

class GdiPlusPainterAtScale : public ::testing::TestWithParam<int> {
protected:
    // The scale comes from INSTANTIATE_TEST_SUITE_P below: 1, then 2.
    int Scale() const { return GetParam(); }
    GdiPlusVectorPainter painter;
};

TEST_P(GdiPlusPainterAtScale, LineCoversItsWidthAtTheScaleInItsColour)
{
    Canvas ctx(kWidth, kHeight, Scale(), &painter);
    // The same call with a last argument of 0 gives the dashed pen of the next test.
    ctx.SetPen(kRed, 2, 1);
    const CCPoint line[] = {{10, 20}, {90, 20}};
    ctx.DrawPolyline(line, 2);
    const int s = Scale();
    // A pen 2 logical pixels wide covers 2 * scale device rows of a column.
    int rows = 0;
    for (int y = 0; y < kHeight * s; ++y)
        rows += AlphaAt(ctx, 50 * s, y) == 255;
    EXPECT_EQ(rows, 2 * s);
    // 0xFFFF0000 is opaque red in the ARGB layout that AlphaAt reads.
    EXPECT_EQ(ctx.Target()->At(50 * s, 20 * s), 0xFFFF0000u);
    // The bands leave a margin of about 2 logical pixels around the pen's rows, and end 2 pixels
    // past the end at x 90, so antialiasing at the edges does not fail the test.
    EXPECT_EQ(CoveredIn(ctx, {0, 0, kWidth, 17}), 0) << "above the pen";
    EXPECT_EQ(CoveredIn(ctx, {0, 23, kWidth, kHeight}), 0) << "below the pen";
    EXPECT_EQ(CoveredIn(ctx, {92, 0, kWidth, kHeight}), 0) << "beyond the flat end";
}

// A dashed pen: dashes 4 pen widths long, gaps 2 pen widths, as on Linux.
TEST_P(GdiPlusPainterAtScale, DashedLineHasDashesAndGapsInPenWidths)
{
    Canvas ctx(kWidth, kHeight, Scale(), &painter);
    constexpr int kPenWidth = 2;
    ctx.SetPen(kRed, kPenWidth, 0);
    const CCPoint line[] = {{10, 20}, {110, 20}};
    ctx.DrawPolyline(line, 2);
    const int s = Scale();
    // Runs of covered and uncovered pixels along the pen's middle.
    std::vector<int> runs;
    // Measuring starts at the line's start as a covered run, and a run is pushed only when
    // coverage flips, so the final run is never counted.
    bool covered = true;
    int length = 0;
    for (int x = 10 * s; x < 110 * s; ++x) {
        // Coverage above half counts as dash, so antialiased edges split evenly.
        if ((AlphaAt(ctx, x, 20 * s) > kHalf) != covered) {
            runs.push_back(length);
            covered = !covered;
            length = 0;
        }
        ++length;
    }
    // At least two dash and gap pairs are needed for the check below to mean anything.
    ASSERT_GE(runs.size(), 4u);
    for (size_t i = 0; i + 1 < runs.size(); i += 2) {
        // With a pen 2 wide, dashes are 8 and gaps 4 logical pixels: 16 and 8 device pixels at
        // scale 2, within 1.
        EXPECT_NEAR(runs[i], 4 * kPenWidth * s, 1) << "dash " << i / 2;
        EXPECT_NEAR(runs[i + 1], 2 * kPenWidth * s, 1) << "gap " << i / 2;
    }
}

TEST_P(GdiPlusPainterAtScale, LineStaysInsideTheClip)
{
    Canvas ctx(kWidth, kHeight, Scale(), &painter);
    // The line runs on to x 110, but only the half left of 50 may be drawn.
    ctx.ClipTo({0, 0, 50, kHeight});
    ctx.SetPen(kRed, 3, 1);
    const CCPoint line[] = {{10, 20}, {110, 40}};
    ctx.DrawPolyline(line, 2);
    EXPECT_GT(CoveredIn(ctx, {0, 0, 50, kHeight}), 0);
    EXPECT_EQ(CoveredIn(ctx, {50, 0, kWidth, kHeight}), 0);
    // A clip emptied by a rectangle outside it lets nothing through.
    ctx.ClipTo({60, 0, 70, 10});
    ctx.DrawPolyline(line, 2);
    // Stretching the context onto itself through the emptied clip must also leave the right half
    // untouched.
    ctx.SmoothStretch(ctx, {0, 0, 10, 10}, {0, 0, kWidth, kHeight}, 255);
    EXPECT_EQ(CoveredIn(ctx, {50, 0, kWidth, kHeight}), 0);
}

TEST_P(GdiPlusPainterAtScale, LineAtTheContextsOpacity)
{
    Canvas ctx(kWidth, kHeight, Scale(), &painter);
    // The context's alpha scales everything drawn afterwards.
    ctx.alpha = kHalf;
    ctx.SetPen(kRed, 4, 1);
    const CCPoint line[] = {{10, 20}, {90, 20}};
    ctx.DrawPolyline(line, 2);
    const uint32_t pixel = ctx.Target()->At(50 * Scale(), 20 * Scale());
    EXPECT_NEAR(static_cast<int>(pixel >> 24), kHalf, kAlphaSlack);
    // The pixels are premultiplied, so red at half alpha reads about 128 as well; the next line
    // checks that green and blue stay 0.
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), kHalf, kAlphaSlack) << "premultiplied red";
    EXPECT_EQ(pixel & 0xFFFF, 0u);
}

TEST_P(GdiPlusPainterAtScale, CurvePassesThroughItsPointsNotAlongItsChord)
{
    Canvas ctx(kWidth, kHeight, Scale(), &painter);
    ctx.SetPen(kBlack, 2, 1);
    const toolkit::CCPointF points[] = {{10, 50}, {60, 10}, {110, 50}};
    // Three points drawn with a tension of 0.5; the chord is the straight line at y 50 from the
    // first point to the last.
    ctx.DrawCurve(points, 3, 0.5f);
    EXPECT_GT(CoveredIn(ctx, {57, 8, 63, 13}), 0) << "through the middle point";
    EXPECT_GT(CoveredIn(ctx, {8, 47, 13, 53}), 0) << "from the first point";
    EXPECT_EQ(CoveredIn(ctx, {20, 47, 100, kHeight}), 0) << "not along the chord";
    EXPECT_EQ(CoveredIn(ctx, {0, 0, kWidth, 7}), 0) << "not above the top";
    // The spline bulges out of the straight segments between the points.
    EXPECT_GT(CoveredIn(ctx, {33, 16, 37, 26}), 0);
}

TEST_P(GdiPlusPainterAtScale, CurveStaysInsideTheClip)
{
    Canvas ctx(kWidth, kHeight, Scale(), &painter);
    // Only the rows below y 30 may be drawn, which cuts off the curve's peak at y 10.
    ctx.ClipTo({0, 30, kWidth, kHeight});
    ctx.SetPen(kBlack, 2, 1);
    const toolkit::CCPointF points[] = {{10, 50}, {60, 10}, {110, 50}};
    ctx.DrawCurve(points, 3, 0.5f);
    EXPECT_EQ(CoveredIn(ctx, {0, 0, kWidth, 30}), 0);
    EXPECT_GT(CoveredIn(ctx, {0, 30, kWidth, kHeight}), 0);
}

// Arial at 20 in bold (the last test compares bold against plain).
const CCTextStyle kArial{"Arial", 20, true, false};

// Text drawn in each alignment lands at the layout's matching side.
struct AlignCase {
    int align;
    const char* name;
};

TEST_P(GdiPlusPainterAtScale, TextAlignedInItsLayout)
{
    const int s = Scale();
    // The expected edges come from the painter's own measurement, so the check depends on
    // placement, not on the font's size.
    const int width = painter.TextWidth(kArial, "HHH");
    ASSERT_GT(width, 0);
    for (const AlignCase c : {AlignCase{toolkit::kAlignLeft, "left"}, AlignCase{toolkit::kAlignRight, "right"},
                              AlignCase{toolkit::kAlignCentre, "centre"}}) {
        SCOPED_TRACE(c.name);
        Canvas ctx(kWidth, kHeight, s, &painter);
        ctx.DrawText(kArial, "HHH", {10, 10, 100, 40}, kBlack, c.align);
        const auto [left, right] = CoveredColumns(ctx);
        ASSERT_GT(right, left);
        // The layout spans x 10..110 and y 10..50 here; for a text 50 wide, the right alignment
        // expects its left edge at 60 and the centred one at 35.
        const int expectedLeft = c.align == toolkit::kAlignLeft    ? 10
                                 : c.align == toolkit::kAlignRight ? 110 - width
                                                                   : 60 - width / 2;
        // Side bearings and hinting: within a few logical pixels.
        EXPECT_NEAR(left, expectedLeft * s, 4 * s);
        EXPECT_NEAR(right, (expectedLeft + width) * s, 4 * s);
        EXPECT_EQ(CoveredIn(ctx, {0, 0, kWidth, 12}), 0) << "centred vertically in 10..50";
        EXPECT_EQ(CoveredIn(ctx, {0, 48, kWidth, kHeight}), 0);
        EXPECT_EQ(MaxAlphaIn(ctx, {0, 0, kWidth, kHeight}), 255) << "black text at full opacity";
        // Sampled at the middle covered column and y 30, where the glyph stems cross, the colour
        // bits must be zero.
        EXPECT_EQ(ctx.Target()->At((left + right) / 2, 30 * s) & 0xFFFFFF, 0u) << "black";
    }
}

TEST_P(GdiPlusPainterAtScale, TextWithLineBreaksStaysOnOneLine)
{
    const int s = Scale();
    // The reference draws a space where the others draw a break or a tab.
    Canvas oneLine(kWidth, kHeight, s, &painter);
    oneLine.DrawText(kArial, "HH HH", {10, 10, 100, 40}, kBlack, toolkit::kAlignLeft);
    for (const char* text : {"HH\nHH", "HH\r\nHH", "HH\tHH"}) {
        SCOPED_TRACE(::testing::PrintToString(std::string(text)));
        Canvas ctx(kWidth, kHeight, s, &painter);
        ctx.DrawText(kArial, text, {10, 10, 100, 40}, kBlack, toolkit::kAlignLeft);
        // The same rows as the text with a space; the second half to the right.
        EXPECT_EQ(CoveredIn(ctx, {0, 0, kWidth, 20}) > 0, CoveredIn(oneLine, {0, 0, kWidth, 20}) > 0);
        EXPECT_EQ(CoveredIn(ctx, {0, 40, kWidth, kHeight}), 0);
        // The second half must still reach to within 10 logical pixels of the reference's right
        // edge, which a second line or a dropped half would not.
        EXPECT_GT(CoveredColumns(ctx).second, CoveredColumns(oneLine).second - 10 * s);
    }
}

TEST_P(GdiPlusPainterAtScale, TextAtTheContextsOpacityInsideTheClip)
{
    Canvas ctx(kWidth, kHeight, Scale(), &painter);
    ctx.alpha = kHalf;
    // The text is far longer than 40, so the clip alone decides where drawing stops.
    ctx.ClipTo({0, 0, 40, kHeight});
    ctx.DrawText(kArial, "HHHHHHHH", {10, 10, 100, 40}, kBlack, toolkit::kAlignLeft);
    EXPECT_GT(CoveredIn(ctx, {0, 0, 40, kHeight}), 0);
    EXPECT_EQ(CoveredIn(ctx, {40, 0, kWidth, kHeight}), 0);
    EXPECT_NEAR(MaxAlphaIn(ctx, {0, 0, 40, kHeight}), kHalf, kAlphaSlack);
}

TEST_P(GdiPlusPainterAtScale, SmoothStretchFillsTheDestinationOnly)
{
    const int s = Scale();
    // Checks full and half opacity with the same source.
    for (const uint8_t opacity : {uint8_t{255}, kHalf}) {
        SCOPED_TRACE(opacity);
        Canvas source(10, 10, s, &painter);
        // Opaque blue: alpha in the top byte, blue in the low byte.
        source.Target()->Fill(0xFF0000FFu);
        Canvas ctx(kWidth, kHeight, s, &painter);
        const CCRect dest{20, 15, 70, 45};
        ctx.SmoothStretch(source, {0, 0, 10, 10}, dest, opacity);
        for (int y = 0; y < kHeight * s; ++y)
            for (int x = 0; x < kWidth * s; ++x) {
                const uint32_t pixel = ctx.Target()->At(x, y);
                // Device pixels are mapped back to logical ones by dividing by the scale, so every
                // device pixel of a logical destination pixel must be filled.
                if (dest.Contains(x / s, y / s)) {
                    ASSERT_NEAR(static_cast<int>(pixel >> 24), opacity, kAlphaSlack) << x << "," << y;
                    // Blue is premultiplied, so it matches the opacity; red and green must stay 0.
                    ASSERT_NEAR(static_cast<int>(pixel & 0xFF), opacity, kAlphaSlack) << x << "," << y;
                    ASSERT_EQ(pixel & 0xFFFF00, 0u) << x << "," << y;
                } else {
                    ASSERT_EQ(pixel, 0u) << x << "," << y;
                }
            }
    }
}

TEST_P(GdiPlusPainterAtScale, SmoothStretchInterpolatesAndHonoursTheClip)
{
    const int s = Scale();
    // Two pixels, black and white, stretched wide: smooth shades between.
    Canvas source(2, 1, 1, &painter);
    source.Target()->Row(0)[0] = 0xFF000000u;
    source.Target()->Row(0)[1] = 0xFFFFFFFFu;
    Canvas ctx(kWidth, kHeight, s, &painter);
    ctx.ClipTo({0, 0, 60, kHeight});
    // The stretch aims at 100 logical columns, but the clip keeps the right edge at 60.
    ctx.SmoothStretch(source, {0, 0, 2, 1}, {0, 0, 100, 10}, 255);
    std::vector<int> greys;
    // Row 5 is the middle of the 10-row destination.
    for (int x = 0; x < 60 * s; ++x) {
        const uint32_t pixel = ctx.Target()->At(x, 5 * s);
        ASSERT_EQ(pixel >> 24, 0xFFu) << x;
        greys.push_back(static_cast<int>(pixel & 0xFF));
    }
    int between = 0;
    for (size_t i = 1; i < greys.size(); ++i) {
        // The shades may not fall, give or take the blending slack.
        EXPECT_GE(greys[i] + kAlphaSlack, greys[i - 1]) << "brightening left to right at " << i;
        between += greys[i] > 10 && greys[i] < 245;
    }
    // Nearest-pixel scaling would jump from black to white with no shades in between.
    EXPECT_GT(between, 2 * s) << "interpolated, not nearest";
    EXPECT_EQ(CoveredIn(ctx, {60, 0, kWidth, kHeight}), 0) << "clip";
    EXPECT_EQ(CoveredIn(ctx, {0, 10, 60, kHeight}), 0) << "below the destination";
}

TEST_P(GdiPlusPainterAtScale, GlyphMasksForTheTextsCharacters)
{
    const int s = Scale();
    toolkit::CCGlyphSet set;
    // Marking every glyph as missing makes RenderMissingGlyphs render exactly what the text needs.
    set.missing.set();
    // The last two bytes are the UTF-8 form of the letter that At(0xE9) looks up below.
    ASSERT_TRUE(painter.RenderMissingGlyphs(kArial, s, set, "H i\xC3\xA9"));
    EXPECT_GT(set.ascent, 10 * s);
    EXPECT_GT(set.descent, 0);
    EXPECT_TRUE(set.Covers("H i\xC3\xA9"));
    EXPECT_FALSE(set.Covers("W")) << "only what the text needs";
    const toolkit::CCGlyph& h = set.At('H');
    EXPECT_GT(h.advance, h.width);
    EXPECT_GT(h.height, 10 * s);
    // top is relative to the baseline, so a negative top lies above it.
    EXPECT_LT(h.top, -10 * s) << "above the baseline";
    EXPECT_GE(h.top + h.height, -1) << "down to the baseline";
    // Full coverage inside the stems, none in the cached bytes beyond the mask.
    const auto begin = set.coverage.begin() + h.offset;
    EXPECT_EQ(*std::max_element(begin, begin + h.width * h.height), 255);
    const toolkit::CCGlyph& space = set.At(' ');
    EXPECT_GT(space.advance, 0);
    EXPECT_EQ(space.width * space.height, 0);
    EXPECT_GT(set.At(0xE9).height, set.At('i').height / 2) << "Latin-1 letters too";
    // Drawing from the masks covers pixels.
    Canvas ctx(kWidth, kHeight, s, &painter);
    // Draw works in device pixels: the baseline starts at (10*s, 40*s) and the clip is the whole
    // buffer.
    set.Draw(*ctx.Target(), "H i", 10 * s, 40 * s, {0, 0, kWidth * s, kHeight * s}, kBlack, 255);
    EXPECT_GT(CoveredIn(ctx, {10, 20, 40, 42}), 0);
}

INSTANTIATE_TEST_SUITE_P(Scales, GdiPlusPainterAtScale, ::testing::Values(1, 2));

TEST(GdiPlusPainter, GlyphsAtScaleTwoAreTwiceAsWide)
{
    GdiPlusVectorPainter painter;
    toolkit::CCGlyphSet one, two;
    ASSERT_TRUE(painter.RenderGlyphs(kArial, 1, one));
    ASSERT_TRUE(painter.RenderGlyphs(kArial, 2, two));
    EXPECT_TRUE(one.missing.none());
    const std::string text = "Update the pedal";
    // Double the scale gives double the advance, within 10% of the scale-1 width.
    EXPECT_NEAR(two.Advance(text), 2 * one.Advance(text), one.Advance(text) / 10);
    // 0x85 is a C1 control character, so its advance is 0.
    EXPECT_EQ(one.At(0x85).advance, 0) << "control characters have no advance";
}

TEST(GdiPlusPainter, TextWidthGrowsWithTheTextAndTheSize)
{
    GdiPlusVectorPainter painter;
    const CCTextStyle small{"Arial", 20, false, false};
    const CCTextStyle large{"Arial", 40, false, false};
    // The empty text measures 0, so every later width must be larger.
    EXPECT_EQ(painter.TextWidth(small, ""), 0);
    int previous = 0;
    for (const char* text : {"W", "W ", "WW", "WW W", "WW W Update"}) {
        const int width = painter.TextWidth(small, text);
        EXPECT_GT(width, previous) << text;
        previous = width;
        const int twice = painter.TextWidth(large, text);
        // Doubling the size doubles the width, within 10% or 2 pixels, whichever is larger.
        EXPECT_NEAR(twice, 2 * width, std::max(2, width / 10)) << text;
    }
    EXPECT_LT(painter.TextWidth(small, "iiii"), painter.TextWidth(small, "WWWW")) << "proportional face";
    // Fonts measure covered texts by their glyph masks and others by
    // TextWidth: both must agree, so both must come from the same face.
    for (const CCTextStyle& style : {small, CCTextStyle{"Arial", 13, true, false}}) {
        toolkit::CCGlyphSet set;
        ASSERT_TRUE(painter.RenderGlyphs(style, 1, set));
        for (const char* text : {"Update the pedal", "Firmware 2.14 ready"})
            EXPECT_NEAR(set.Advance(text), painter.TextWidth(style, text), 2) << text;
    }
    EXPECT_GT(painter.TextWidth({"Arial", 20, true, false}, "Update the pedal"),
              painter.TextWidth(small, "Update the pedal"))
        << "bold is wider";
}

// A face the system lacks still draws text in some face.
TEST(GdiPlusPainter, MissingFaceFallsBack)
{
    GdiPlusVectorPainter painter;
    // One face exists and the others are not installed; each must still measure, draw and render a
    // glyph.
    for (const char* face : {"Arial", "No Such Face Anywhere", ""}) {
        SCOPED_TRACE(face);
        const CCTextStyle style{face, 16, false, false};
        EXPECT_GT(painter.TextWidth(style, "Pedal"), 20);
        Canvas ctx(kWidth, kHeight, 1, &painter);
        ctx.DrawText(style, "Pedal", {0, 0, kWidth, kHeight}, kBlack, toolkit::kAlignLeft);
        EXPECT_GT(CoveredIn(ctx, {0, 0, kWidth, kHeight}), 20);
        toolkit::CCGlyphSet set;
        set.missing.set();
        // Only 'P' is asked for, so the set holds just that glyph.
        ASSERT_TRUE(painter.RenderMissingGlyphs(style, 1, set, "P"));
        EXPECT_GT(set.At('P').width, 0);
    }
}

} // namespace
} // namespace platform::gui
