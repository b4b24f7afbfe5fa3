// The built-in skins: every picture the two programs ask for is there at both
// scales with the size and frame count the programs' controls expect, no
// picture has a magenta fringe, and the controls placed on a page land on
// opaque page pixels and on plain ground, clear of titles, frames and logos.
#include "assets/skins/Skins.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

enum class Program { Tunedeck, Flashwell };

std::span<const std::uint8_t> bytes(Program program, std::uint32_t id, int scale)
{
    return program == Program::Tunedeck ? skins::tunedeck(id, scale) : skins::flashwell(id, scale);
}

const char* name(Program program)
{
    return program == Program::Tunedeck ? "tunedeck" : "flashwell";
}

QImage decode(Program program, std::uint32_t id, int scale)
{
    const auto data = bytes(program, id, scale);
    QImage img;
    if (!data.empty())
        img.loadFromData(data.data(), static_cast<int>(data.size()), "PNG");
    return img;
}

// What the programs need of a picture. With `exact` the frame is exactly
// w x h; otherwise the pictures' size is ours to choose and w x h is the most
// the control's place allows.
struct Need {
    Program program;
    std::uint32_t id;
    int w, h, frames;
    bool exact;
    bool page; // an opaque page background with magenta for transparency
};

const Need kNeeds[] = {
    // Tunedeck's main page and its controls
    {Program::Tunedeck, 200, 640, 440, 1, true, true},
    {Program::Tunedeck, 206, 30, 30, 3, true, false},
    {Program::Tunedeck, 507, 240, 30, 3, false, false}, // apply, above the status line
    {Program::Tunedeck, 508, 134, 24, 3, false, false}, // account, before the account line
    {Program::Tunedeck, 509, 20, 20, 3, true, false},
    {Program::Tunedeck, 5000, 10, 10, 2, true, false},
    // the updates table's scroll bars
    {Program::Tunedeck, 1000, 16, 16, 1, true, false},
    {Program::Tunedeck, 1001, 16, 16, 1, true, false},
    {Program::Tunedeck, 1002, 16, 16, 1, true, false},
    {Program::Tunedeck, 1003, 16, 16, 1, true, false},
    {Program::Tunedeck, 1004, 12, 19, 1, true, false},
    {Program::Tunedeck, 1005, 19, 12, 1, true, false},
    // the login panel
    {Program::Tunedeck, 302, 509, 206, 1, true, false},
    {Program::Tunedeck, 303, 200, 16, 1, true, false},
    {Program::Tunedeck, 165, 24, 24, 2, true, false},
    {Program::Tunedeck, 166, 24, 24, 2, true, false},
    {Program::Tunedeck, 300, 64, 64, 1, false, false},
    // Flashwell's page
    {Program::Flashwell, 200, 640, 440, 1, true, true},
    {Program::Flashwell, 203, 209, 18, 1, true, false},
    {Program::Flashwell, 202, 209, 18, 1, false, false}, // the bar, inside its frame
    {Program::Flashwell, 204, 110, 28, 3, false, false}, // 30 pixels between update and open
    {Program::Flashwell, 205, 110, 28, 3, false, false},
    {Program::Flashwell, 206, 50, 50, 3, false, false},
    {Program::Flashwell, 300, 64, 64, 1, false, false},
};

std::string label(const Need& n, int scale)
{
    return std::string(name(n.program)) + " " + std::to_string(n.id) + " at scale " + std::to_string(scale);
}

bool isMagenta(QRgb px)
{
    return (px & 0xFFFFFFu) == 0xFF00FFu;
}

// Red and blue both well above green: a blend of magenta into something
// that is not magenta itself (the palette of the skins has no purple).
bool magentaTinted(QRgb px)
{
    const int g = qGreen(px);
    return qRed(px) - g > 32 && qBlue(px) - g > 32;
}

bool transparentAt(const QImage& img, bool page, int x, int y)
{
    const QRgb px = img.pixel(x, y);
    return page ? isMagenta(px) : qAlpha(px) == 0;
}

TEST(Skins, EveryPictureThereAtBothScalesWithItsFramesAndSize)
{
    for (const Need& n : kNeeds) {
        const QImage one = decode(n.program, n.id, 1);
        const QImage two = decode(n.program, n.id, 2);
        ASSERT_FALSE(one.isNull()) << label(n, 1) << " missing or not a PNG";
        ASSERT_FALSE(two.isNull()) << label(n, 2) << " missing or not a PNG";
        EXPECT_EQ(two.size(), one.size() * 2) << label(n, 2) << " is not twice the scale-1 picture";
        EXPECT_EQ(one.width() % n.frames, 0) << label(n, 1) << " does not split into " << n.frames << " frames";
        const int frameWidth = one.width() / n.frames;
        if (n.exact) {
            EXPECT_EQ(frameWidth, n.w) << label(n, 1);
            EXPECT_EQ(one.height(), n.h) << label(n, 1);
        } else {
            EXPECT_LE(frameWidth, n.w) << label(n, 1);
            EXPECT_LE(one.height(), n.h) << label(n, 1);
            EXPECT_GT(frameWidth, 0);
        }
        EXPECT_EQ(one.hasAlphaChannel(), !n.page) << label(n, 1) << ": pages are opaque, other pictures have alpha";
        EXPECT_EQ(two.hasAlphaChannel(), !n.page) << label(n, 2);
    }
}

TEST(Skins, UnknownPicturesAndScalesAreEmpty)
{
    EXPECT_TRUE(skins::tunedeck(4242, 1).empty());
    EXPECT_TRUE(skins::tunedeck(200, 3).empty());
    EXPECT_TRUE(skins::tunedeck(200, 0).empty());
    EXPECT_TRUE(skins::flashwell(509, 1).empty()); // Tunedeck's refresh button only
    EXPECT_FALSE(skins::flashwell(200, 2).empty());
}

// The pixels decoded at build time are the PNG files' pixels, straight ARGB
// row by row, with the PNG's alpha flag; a picture that is not there has none.
TEST(Skins, PixelsBuiltInAreThePngPixels)
{
    for (const Need& n : kNeeds) {
        for (int scale : {1, 2}) {
            const skins::Pixels pixels = n.program == Program::Tunedeck ? skins::tunedeckPixels(n.id, scale)
                                                                        : skins::flashwellPixels(n.id, scale);
            const QImage png = decode(n.program, n.id, scale);
            ASSERT_NE(pixels.data, nullptr) << label(n, scale);
            ASSERT_EQ(pixels.width, png.width()) << label(n, scale);
            ASSERT_EQ(pixels.height, png.height()) << label(n, scale);
            EXPECT_EQ(pixels.hasAlpha, png.hasAlphaChannel()) << label(n, scale);
            const QImage straight = png.convertToFormat(QImage::Format_ARGB32);
            int differing = 0;
            for (int y = 0; y < straight.height(); ++y) {
                const auto* row = reinterpret_cast<const std::uint32_t*>(straight.constScanLine(y));
                differing += !std::equal(row, row + straight.width(), pixels.data + y * pixels.width);
            }
            EXPECT_EQ(differing, 0) << label(n, scale) << ": rows that differ from the PNG";
        }
    }
    EXPECT_EQ(skins::tunedeckPixels(4242, 1).data, nullptr);
    EXPECT_EQ(skins::tunedeckPixels(200, 3).data, nullptr);
    EXPECT_EQ(skins::flashwellPixels(509, 1).data, nullptr);
}

TEST(Skins, TunedeckAndFlashwellKeepTheirOwnCloseButtonAndPage)
{
    const auto a = skins::tunedeck(206, 1);
    const auto b = skins::flashwell(206, 1);
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_FALSE(std::equal(a.begin(), a.end(), b.begin(), b.end()));
    const auto pa = skins::tunedeck(200, 1);
    const auto pb = skins::flashwell(200, 1);
    EXPECT_FALSE(std::equal(pa.begin(), pa.end(), pb.begin(), pb.end()));
}

// A page is pure magenta where the window is transparent and untinted
// everywhere else; any other picture never holds pure magenta (it would
// punch a hole into the window) and has no tinted pixel along the border
// between its transparent and opaque parts.
TEST(Skins, NoMagentaFringe)
{
    for (const Need& n : kNeeds) {
        for (int scale : {1, 2}) {
            const QImage img = decode(n.program, n.id, scale).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(img.isNull()) << label(n, scale);
            int transparent = 0;
            for (int y = 0; y < img.height(); ++y) {
                for (int x = 0; x < img.width(); ++x) {
                    const QRgb px = img.pixel(x, y);
                    if (transparentAt(img, n.page, x, y)) {
                        ++transparent;
                        continue;
                    }
                    ASSERT_FALSE(isMagenta(px)) << label(n, scale) << " pure magenta at " << x << "," << y;
                    bool border = false;
                    for (int dy = -1; dy <= 1 && !border; ++dy)
                        for (int dx = -1; dx <= 1 && !border; ++dx) {
                            const int nx = x + dx, ny = y + dy;
                            border = nx >= 0 && ny >= 0 && nx < img.width() && ny < img.height() &&
                                     transparentAt(img, n.page, nx, ny);
                        }
                    if (n.page || border) {
                        ASSERT_FALSE(magentaTinted(px)) << label(n, scale) << " tinted pixel " << std::hex << px
                                                        << std::dec << " at " << x << "," << y;
                    }
                }
            }
            if (n.page) {
                EXPECT_GT(transparent, 0) << label(n, scale) << ": the window's corners are transparent";
            }
        }
    }
}

// A control placed on a picture: a button (strip frames, whose drawn pixels
// must land on opaque ground) or a place where the program draws text or a
// picture (the ground there must be opaque and plain).
struct Placement {
    Program program;
    std::uint32_t ground; // the page or panel under the control
    const char* what;
    int left, top, right, bottom; // for a button: its top-left only
    std::uint32_t strip = 0;      // 0: a text or picture place
};

const Placement kPlacements[] = {
    {Program::Tunedeck, 200, "close", 613, 4, 0, 0, 206},
    {Program::Tunedeck, 200, "account button", 19, 16, 0, 0, 508},
    {Program::Tunedeck, 200, "refresh", 513, 38, 0, 0, 509},
    {Program::Tunedeck, 200, "apply", 19, 366, 0, 0, 507},
    {Program::Tunedeck, 200, "account line", 155, 19, 400, 35},
    {Program::Tunedeck, 200, "model picture", 19, 65, 59, 105},
    {Program::Tunedeck, 200, "logo picture", 61, 65, 201, 105},
    {Program::Tunedeck, 200, "product lines", 29, 120, 194, 168},
    {Program::Tunedeck, 200, "help links", 222, 75, 602, 190},
    {Program::Tunedeck, 200, "updates table", 29, 235, 599, 344},
    {Program::Tunedeck, 200, "horizontal scroll bar", 29, 344, 599, 359},
    {Program::Tunedeck, 200, "vertical scroll bar", 599, 235, 614, 344},
    {Program::Tunedeck, 200, "status icon", 23, 404, 43, 424},
    {Program::Tunedeck, 200, "status line", 46, 405, 616, 421},
    {Program::Tunedeck, 302, "email field", 185, 77, 385, 93},
    {Program::Tunedeck, 302, "password field", 185, 109, 385, 125},
    {Program::Tunedeck, 302, "ok", 200, 142, 0, 0, 165},
    {Program::Tunedeck, 302, "cancel", 300, 142, 0, 0, 166},
    {Program::Tunedeck, 302, "remember", 420, 152, 0, 0, 5000},
    {Program::Flashwell, 200, "open", 364, 78, 0, 0, 205},
    {Program::Flashwell, 200, "update", 364, 108, 0, 0, 204},
    {Program::Flashwell, 200, "close", 425, 15, 0, 0, 206},
    {Program::Flashwell, 200, "version label", 180, 49, 279, 65},
    {Program::Flashwell, 200, "message text", 50, 80, 340, 190},
    {Program::Flashwell, 200, "progress bar", 40, 206, 249, 224},
};

bool opaqueGround(const QImage& ground, int x, int y)
{
    if (x < 0 || y < 0 || x >= ground.width() || y >= ground.height())
        return false;
    const QRgb px = ground.pixel(x, y);
    return qAlpha(px) == 255 && !isMagenta(px);
}

TEST(Skins, ControlsSitOnOpaquePlainGround)
{
    for (const Placement& pl : kPlacements) {
        for (int scale : {1, 2}) {
            const std::string where =
                std::string(name(pl.program)) + " " + pl.what + " at scale " + std::to_string(scale);
            const QImage ground = decode(pl.program, pl.ground, scale).convertToFormat(QImage::Format_ARGB32);
            ASSERT_FALSE(ground.isNull()) << where;
            if (pl.strip) {
                const QImage strip = decode(pl.program, pl.strip, scale).convertToFormat(QImage::Format_ARGB32);
                ASSERT_FALSE(strip.isNull()) << where;
                const Need* need = nullptr;
                for (const Need& n : kNeeds)
                    if (n.program == pl.program && n.id == pl.strip)
                        need = &n;
                ASSERT_NE(need, nullptr) << where;
                // every frame's drawn pixels, as the button shows them there
                const int frameWidth = strip.width() / need->frames;
                for (int y = 0; y < strip.height(); ++y)
                    for (int x = 0; x < strip.width(); ++x) {
                        if (qAlpha(strip.pixel(x, y)) == 0)
                            continue;
                        const int gx = pl.left * scale + x % frameWidth, gy = pl.top * scale + y;
                        ASSERT_TRUE(opaqueGround(ground, gx, gy)) << where << ": frame pixel " << x << "," << y
                                                                  << " over transparent ground " << gx << "," << gy;
                    }
                continue;
            }
            // a place for text or a picture: opaque and plain (nothing of the
            // picture's own, such as a title or a frame line, under it)
            const QRgb first = ground.pixel(pl.left * scale, pl.top * scale);
            int spread = 0;
            for (int y = pl.top * scale; y < pl.bottom * scale; ++y)
                for (int x = pl.left * scale; x < pl.right * scale; ++x) {
                    ASSERT_TRUE(opaqueGround(ground, x, y)) << where << " at " << x << "," << y;
                    const QRgb px = ground.pixel(x, y);
                    spread = std::max({spread, std::abs(qRed(px) - qRed(first)), std::abs(qGreen(px) - qGreen(first)),
                                       std::abs(qBlue(px) - qBlue(first))});
                }
            EXPECT_LE(spread, 8) << where << ": the ground under it is not plain";
        }
    }
}

} // namespace
