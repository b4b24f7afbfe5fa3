// Pixel arithmetic of the drawing context at scale 1, and the choice of
// pictures at scale 2.
#include "toolkit/CCBitmap.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/PixelOps.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

namespace toolkit {
namespace {

using testing::SolidImage;

// Checks CCBitmap, CCDrawContext and CCImageStrip pixel by pixel. FromImages turns straight-alpha
// images into premultiplied bitmaps, optionally with a picture for scale 2. A draw context of a
// given logical size and scale blends those bitmaps, strips and fills into its own target,
// applying its alpha, tint and clip. Expected values are worked out with integer shifts by 8 in
// the case comments, so any change in rounding shows as an exact mismatch. The scale 2 tests check
// that the target is doubled, and that the 2x picture is used only when its size is exactly twice
// the 1x one.
TEST(Pixels, PremultipliedOnceAtLoad)
{
    struct Case {
        uint32_t straight, stored;
    } cases[] = {
        {0x80C8C8C8, 0x80646464}, // alpha 128, colour 200 -> 100
        {0xFFC8A010, 0xFFC8A010}, // opaque: unchanged
        {0x00FFFFFF, 0x00000000}, // fully transparent
        {0x40FF8000, 0x403F2000}, // 255*64>>8 = 63, 128*64>>8 = 32
    };
    for (const Case& c : cases) {
        auto bitmap = CCBitmap::FromImages(SolidImage(1, 1, c.straight), nullptr);
        ASSERT_TRUE(bitmap->valid);
        EXPECT_EQ(bitmap->Pixels(1).At(0, 0), c.stored) << std::hex << c.straight;
        // Only an alpha of 255 marks the bitmap fully opaque.
        EXPECT_EQ(bitmap->fullyOpaque, (c.straight >> 24) == 255);
    }
}

TEST(Pixels, LastingPicturesAreUsedWhereTheyAreWhenOpaqueAndCopiedWhenNot)
{
    static const uint32_t opaque[] = {0xFFC8A010, 0xFF102030, 0xFFFF00FF, 0xFF000000};
    static const uint32_t translucent[] = {0xFFC8A010, 0x80C8C8C8, 0xFFFF00FF, 0xFF000000};
    struct Case {
        const char* what;
        const uint32_t* pixels;
        bool borrowed;
    } cases[] = {{"opaque", opaque, true}, {"translucent", translucent, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCDecodedImage image;
        image.width = 2;
        image.height = 2;
        image.lasting = c.pixels;
        auto bitmap = CCBitmap::FromImages(image, nullptr);
        ASSERT_TRUE(bitmap->valid);
        // Opaque lasting pixels are used in place and marked read-only. Translucent ones are
        // copied so they can be premultiplied, as 0x80C8C8C8 becomes 0x80646464.
        EXPECT_EQ(bitmap->Pixels(1).Data() == c.pixels, c.borrowed);
        EXPECT_EQ(bitmap->Pixels(1).IsReadOnly(), c.borrowed);
        EXPECT_EQ(bitmap->Pixels(1).At(1, 0), c.borrowed ? 0xFF102030u : 0x80646464u);
        // Drawn from like any other picture.
        CCDrawContext ctx(2, 2, 1);
        ctx.DrawBitmap(bitmap.get(), {0, 0});
        EXPECT_EQ(ctx.Target()->At(0, 0), 0xFFC8A010u);
        EXPECT_EQ(ctx.Target()->At(0, 1), 0xFFFF00FFu);
    }
    // Nothing draws into pixels that may lie in read-only memory.
    CCDecodedImage image;
    image.width = 2;
    image.height = 2;
    image.lasting = opaque;
    auto bitmap = CCBitmap::FromImages(image, nullptr);
    // A context over a borrowed bitmap gets no target, and its fill leaves the source array as it
    // was.
    CCDrawContext onTop(bitmap.get(), 1);
    EXPECT_EQ(onTop.Target(), nullptr);
    onTop.FillArea({1, 2, 3, 255}, {0, 0, 2, 2});
    EXPECT_EQ(opaque[0], 0xFFC8A010u);
}

struct BlendCase {
    const char* name;
    uint32_t target;
    uint32_t sourceStraight;
    bool hasAlpha;
    uint8_t contextAlpha;
    CCColour tint;
    uint32_t expected;
};

class Blend : public ::testing::TestWithParam<BlendCase> {};

TEST_P(Blend, OnePixel)
{
    const BlendCase& c = GetParam();
    // hasAlpha chooses between the 32-bit and 24-bit weighting shown in the cases below.
    auto bitmap = CCBitmap::FromImages(SolidImage(1, 1, c.sourceStraight, c.hasAlpha), nullptr);
    CCDrawContext ctx(4, 4, 1);
    ctx.Target()->Fill(c.target);
    ctx.alpha = c.contextAlpha;
    ctx.tint = c.tint;
    ctx.DrawBitmap(bitmap.get(), {1, 1});
    EXPECT_EQ(ctx.Target()->At(1, 1), c.expected) << std::hex << ctx.Target()->At(1, 1);
    // Only pixel 1,1 is covered by the 1 x 1 bitmap; 0,0 must keep the target's fill.
    EXPECT_EQ(ctx.Target()->At(0, 0), c.target) << "outside the bitmap";
}

constexpr CCColour kNoTint{0, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Toolkit, Blend,
    ::testing::Values(
        // Full opacity: 255 copies, 0 keeps, otherwise t * (255 - a) >> 8 + s.
        BlendCase{"opaque_copies", 0xFF646464, 0xFFC8C8C8, true, 255, kNoTint, 0xFFC8C8C8},
        BlendCase{"transparent_keeps", 0xFF646464, 0x00C8C8C8, true, 255, kNoTint, 0xFF646464},
        // s = 200 * 128 >> 8 = 100 (alpha 128); 100 * 127 >> 8 = 49, + 100 = 149; alpha 126 + 128
        BlendCase{"half_alpha_pixel", 0xFF646464, 0x80C8C8C8, true, 255, kNoTint, 0xFE959595},
        // Context alpha 128 on an opaque 32-bit pixel: u = 127, w = 127 * 256 / 255 = 127
        BlendCase{"ctx_alpha_32bit", 0xFF646464, 0xFFC8C8C8, true, 128, kNoTint, 0xFE959595},
        // A 24-bit source weighs by the context alpha itself: w = 128
        BlendCase{"ctx_alpha_24bit", 0xFF646464, 0xFFC8C8C8, false, 128, kNoTint, 0xFF969696},
        // Both: m = 128, u = 64, w = 128; (100 * 191 + 100 * 128) >> 8 = 124
        BlendCase{"ctx_alpha_and_pixel_alpha", 0xFF646464, 0x80C8C8C8, true, 128, kNoTint, 0xFE7C7C7C},
        BlendCase{"ctx_alpha_zero_draws_nothing", 0xFF646464, 0xFFC8C8C8, true, 0, kNoTint, 0xFF646464},
        // Tint multiplies the source: 200 * 128 >> 8 = 100, 200 * 255 >> 8 = 199, 0
        BlendCase{"tint_replaces_opaque", 0xFF646464, 0xFFC8C8C8, true, 255, CCColour{128, 255, 0, 255}, 0xFF64C700}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pixels, FillAreaIncludesRightAndBottomEdges)
{
    CCDrawContext ctx(32, 32, 1);
    ctx.Target()->Fill(0xFF000000);
    // Both edges are included, so columns and rows 10..20 give 11 x 11 pixels; colour 10,20,30
    // reads as 0x0A141E.
    ctx.FillArea({10, 20, 30, 77}, {10, 10, 20, 20});
    int covered = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            covered += ctx.Target()->At(x, y) == 0xFF0A141E;
    EXPECT_EQ(covered, 11 * 11);
    EXPECT_EQ(ctx.Target()->At(20, 20), 0xFF0A141Eu) << "the colour's own alpha is ignored at full opacity";
    EXPECT_EQ(ctx.Target()->At(21, 20), 0xFF000000u);
}

TEST(Pixels, FillAreaAtReducedOpacityBlends)
{
    CCDrawContext ctx(4, 4, 1);
    ctx.Target()->Fill(0xFF000000);
    ctx.alpha = 128;
    ctx.FillArea({255, 0, 0, 255}, {0, 0, 1, 1});
    // Red 255 at context alpha 128 over black lands at 0x80, and the target's alpha stays 0xFF.
    EXPECT_EQ(ctx.Target()->At(0, 0), 0xFF800000u);
}

TEST(Pixels, ClipCutsTheBitmapAndShiftsItsSource)
{
    CCDecodedImage image = SolidImage(4, 4, 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            image.pixels[y * 4 + x] = 0xFF000000u | (x << 8) | y;
    auto bitmap = CCBitmap::FromImages(image, nullptr);
    CCDrawContext ctx(8, 8, 1);
    ctx.Target()->Fill(0xFFFFFFFF);
    ctx.ClipTo({3, 4, 8, 8});
    ctx.DrawBitmap(bitmap.get(), {1, 1});
    EXPECT_EQ(ctx.Target()->At(2, 2), 0xFFFFFFFFu) << "outside the clip";
    // The bitmap drawn at 1,1 covers 1..4, and the clip starts at 3,4. Target 3,4 therefore shows
    // source 2,3, and 4,4 shows source 3,3.
    EXPECT_EQ(ctx.Target()->At(3, 4), 0xFF000203u) << "source moved by the cut";
    EXPECT_EQ(ctx.Target()->At(4, 4), 0xFF000303u);
    // Column 5 is 1 + 4, the first column past the bitmap.
    EXPECT_EQ(ctx.Target()->At(5, 4), 0xFFFFFFFFu) << "past the bitmap";
}

TEST(Pixels, ClipToDisjointRectangleIsEmpty)
{
    CCDrawContext ctx(8, 8, 1);
    ctx.ClipTo({0, 0, 4, 4});
    ctx.SaveState();
    ctx.ClipTo({4, 0, 8, 4}); // only touches
    // Rectangles that only share an edge have no overlap, so the clip becomes the empty rectangle.
    EXPECT_EQ(ctx.clip, (CCRect{0, 0, 0, 0}));
    ctx.RestoreState();
    EXPECT_EQ(ctx.clip, (CCRect{0, 0, 4, 4}));
    ctx.RestoreState(); // nothing saved: no change
    EXPECT_EQ(ctx.clip, (CCRect{0, 0, 4, 4}));
}

TEST(Pixels, StripFrameIndexIsClampedToTheLastFrame)
{
    // Three 2-pixel frames coloured 1, 2, 3.
    CCDecodedImage image = SolidImage(6, 1, 0);
    for (int x = 0; x < 6; ++x)
        image.pixels[x] = 0xFF000000u | (x / 2 + 1);
    auto strip = CCImageStrip::ByFrameCount(image, nullptr, 3);
    ASSERT_EQ(strip->frameWidth, 2);
    struct {
        int index;
        uint32_t shown;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {7, 3}, {-1, 1}};
    for (const auto& c : cases) {
        CCDrawContext ctx(4, 1, 1);
        ctx.DrawFrame(strip.get(), {1, 0}, c.index);
        EXPECT_EQ(ctx.Target()->At(1, 0), 0xFF000000u | c.shown) << c.index;
        EXPECT_EQ(ctx.Target()->At(2, 0), 0xFF000000u | c.shown) << c.index;
        EXPECT_EQ(ctx.Target()->At(3, 0), 0xFF000000u) << "one frame only";
    }
    auto byWidth = CCImageStrip::ByFrameWidth(image, nullptr, 2);
    // Six pixels cut into 2-wide frames give three frames, matching ByFrameCount.
    EXPECT_EQ(byWidth->frameCount, 3);
}

TEST(Pixels, ScaleTwoDrawsTheTwoTimesPicture)
{
    // The 1x picture is flat red; the 2x one has a different value in each
    // device pixel, so only a blit from it reproduces them.
    CCDecodedImage twice = SolidImage(4, 4, 0);
    for (int i = 0; i < 16; ++i)
        twice.pixels[i] = 0xFF000000u | static_cast<uint32_t>(i + 1);
    auto bitmap = CCBitmap::FromImages(SolidImage(2, 2, 0xFFFF0000), &twice);
    ASSERT_TRUE(bitmap->HasScale(2));
    CCDrawContext ctx(8, 8, 2);
    // Scale 2 doubles the target, so 8 logical pixels are 16 device pixels.
    ASSERT_EQ(ctx.Target()->Width(), 16);
    // Logical 1,1 is device 2,2, and the 4 x 4 picture is copied from there pixel for pixel.
    ctx.DrawBitmap(bitmap.get(), {1, 1});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ctx.Target()->At(2 + x, 2 + y), twice.pixels[y * 4 + x]) << x << "," << y;
    // Device 1,1 lies outside the bitmap and keeps the target's starting black.
    EXPECT_EQ(ctx.Target()->At(1, 1), 0xFF000000u);
}

TEST(Pixels, ScaleTwoWithOnlyAOneTimesPictureDoublesItsPixels)
{
    CCDecodedImage once = SolidImage(2, 1, 0);
    once.pixels = {0xFF000001, 0xFF000002};
    auto bitmap = CCBitmap::FromImages(once, nullptr);
    CCDrawContext ctx(4, 2, 2);
    ctx.DrawBitmap(bitmap.get(), {0, 0});
    // Each of the two pixels covers 2 x 2 device pixels.
    const uint32_t expected[4] = {1, 1, 2, 2};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ctx.Target()->At(x, y), 0xFF000000u | expected[x]);
}

TEST(Pixels, ScaleTwoFillsAndClipsInLogicalUnits)
{
    CCDrawContext ctx(8, 8, 2);
    ctx.ClipTo({0, 0, 3, 8});
    // The fill covers logical columns 1..4 of row 1, edges included; the clip, right edge 3, cuts
    // that to columns 1 and 2.
    ctx.FillArea({255, 255, 255, 255}, {1, 1, 4, 1});
    // Logical columns 1-2 (the clip cuts 3-4), one logical row: 4 x 2 device pixels.
    int covered = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            covered += ctx.Target()->At(x, y) == 0xFFFFFFFF;
    EXPECT_EQ(covered, 8);
    EXPECT_EQ(ctx.Target()->At(2, 2), 0xFFFFFFFFu);
    // Device 6,2 is logical column 3, which the clip removed.
    EXPECT_EQ(ctx.Target()->At(6, 2), 0xFF000000u);
}

TEST(Pixels, WrongSizedTwoTimesPictureIsIgnored)
{
    CCDecodedImage wrong = SolidImage(3, 4, 0xFF00FF00);
    // A 2 x 2 bitmap needs a 4 x 4 picture for scale 2. The 3 x 4 one is dropped, and the bitmap
    // stays valid.
    auto bitmap = CCBitmap::FromImages(SolidImage(2, 2, 0xFFFF0000), &wrong);
    EXPECT_TRUE(bitmap->valid);
    EXPECT_FALSE(bitmap->HasScale(2));
}

TEST(Pixels, BitmapNeverReadPastItsEdges)
{
    auto bitmap = CCBitmap::FromImages(SolidImage(2, 2, 0xFF112233), nullptr);
    CCDrawContext ctx(8, 8, 1);
    // Asking for more than the bitmap holds draws only what it has.
    ctx.DrawBitmap(bitmap.get(), {0, 0}, {1, 1}, {5, 5});
    EXPECT_EQ(ctx.Target()->At(0, 0), 0xFF112233u);
    EXPECT_EQ(ctx.Target()->At(1, 1), 0xFF000000u);
}

} // namespace
} // namespace toolkit
