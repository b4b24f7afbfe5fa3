// PNG skins decoded by WIC under Wine, checked against the pixels the Linux
// build's decoder gives for the same files.
#include "platform/gui/PngBitmapLoader.h"

#include "assets/skins/Skins.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace platform::gui {
namespace {

// Skin folder fixed by the build through the QZ_FLASHWELL_SKIN_DIR macro; the file-based tests
// read their PNGs and resources from it.
const std::string kSkins = QZ_FLASHWELL_SKIN_DIR;

// A missing or unreadable file yields an empty vector, since the stream then gives no characters;
// the callers assert on the size before decoding.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The value expected at index y * width + x of the decoded pixels.
struct Pixel {
    int x;
    int y;
    uint32_t argb; // straight, as the Linux decoder gives it
};

// Only the listed sample pixels are compared, not the whole picture; size and alpha flag are
// checked as well.
struct PictureCase {
    const char* file;
    int width;
    int height;
    bool hasAlpha;
    std::vector<Pixel> pixels;
};

// Example: in 300.png, pixel (9, 1) is at index 1 * 32 + 9 = 41 and must read 0x50191D23 exactly.
const PictureCase kPictures[] = {
    // The cursor picture: transparent, opaque and partly covered pixels.
    {"300.png",
     32,
     32,
     true,
     {{0, 0, 0x00000000},
      {16, 16, 0xFFFFFFFF},
      {9, 1, 0x50191D23},
      {18, 9, 0xDB24282B},
      {4, 13, 0xD324282D},
      {8, 20, 0xF8ABADAE},
      {21, 24, 0xCA272B2D}}},
    {"300@2x.png", 64, 64, true, {{32, 32, 0xFFFFFFFF}, {20, 40, 0xFFFFFFFF}, {63, 63, 0x00000000}}},
    // The page: no alpha channel.
    {"200.png", 640, 440, false, {{0, 0, 0xFFFF00FF}, {320, 220, 0xFFE6ECF2}, {639, 439, 0xFFFF00FF}}},
};

// IsValid is asserted before the samples are indexed, and an ASSERT inside the loop ends the whole
// test, not just that file; SCOPED_TRACE names the file in every failure.
TEST(PngBitmapLoaderWin32, DecodesSkinPicturesAsTheLinuxDecoderDoes)
{
    // An empty folder list is enough, because only Decode, which takes the bytes directly, is
    // called.
    PngBitmapLoader loader({});
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.file);
        const std::vector<uint8_t> bytes = ReadFile(kSkins + "/" + c.file);
        ASSERT_FALSE(bytes.empty());
        toolkit::CCDecodedImage image;
        ASSERT_TRUE(loader.Decode(bytes.data(), bytes.size(), image));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        ASSERT_TRUE(image.IsValid());
        for (const Pixel& p : c.pixels)
            EXPECT_EQ(image.pixels[static_cast<size_t>(p.y) * image.width + p.x], p.argb) << p.x << "," << p.y;
    }
}

// Every built-in picture of both programs and the toolkit: its PNG bytes
// decoded here give exactly the pixels the build machine's decoder gave.
TEST(PngBitmapLoaderWin32, DecodesEveryBuiltInSkinToTheBuildTimePixels)
{
    // Each built-in set pairs its PNG lookup with its lookup of the pixels decoded at build time,
    // both keyed by id and scale.
    struct SkinSet {
        const char* name;
        std::function<std::span<const std::uint8_t>(std::uint32_t, int)> png;
        std::function<skins::Pixels(std::uint32_t, int)> pixels;
    };
    const SkinSet sets[] = {{"tunedeck", skins::tunedeck, skins::tunedeckPixels},
                            {"flashwell", skins::flashwell, skins::flashwellPixels},
                            {"toolkit", skins::toolkitControls, skins::toolkitControlsPixels}};
    // Every id from 0 to 9999 is tried at scales 1 and 2; lookups with no PNG data are skipped,
    // and compared counts the rest so that a set yielding none fails.
    constexpr std::uint32_t kHighestId = 9999;
    PngBitmapLoader loader({});
    for (const SkinSet& set : sets) {
        int compared = 0;
        for (std::uint32_t id = 0; id <= kHighestId; ++id)
            for (const int scale : {1, 2}) {
                const auto png = set.png(id, scale);
                if (png.empty())
                    continue;
                SCOPED_TRACE(std::string(set.name) + " " + std::to_string(id) + "@" + std::to_string(scale));
                const skins::Pixels expected = set.pixels(id, scale);
                // Every PNG present must have its build-time pixels.
                ASSERT_NE(expected.data, nullptr);
                toolkit::CCDecodedImage image;
                ASSERT_TRUE(loader.Decode(png.data(), png.size(), image));
                // Width and height are asserted, so the pixel loop below only runs when both
                // pictures have the same dimensions.
                ASSERT_EQ(image.width, expected.width);
                ASSERT_EQ(image.height, expected.height);
                EXPECT_EQ(image.hasAlpha, expected.hasAlpha);
                // Mismatches are counted rather than checked one by one, so a wrong picture gives
                // one failure line instead of thousands.
                size_t differing = 0;
                for (size_t i = 0; i < image.pixels.size(); ++i)
                    differing += image.pixels[i] != expected.data[i];
                EXPECT_EQ(differing, 0u);
                ++compared;
            }
        EXPECT_GT(compared, 0) << set.name << " has pictures";
    }
}

TEST(PngBitmapLoaderWin32, LoadsResourcesByIdAndScaleFromTheFirstFolderHoldingThem)
{
    PngBitmapLoader loader({kSkins + "/no-such-folder", kSkins});
    toolkit::CCDecodedImage one, two, none;
    ASSERT_TRUE(loader.LoadResource(300, 1, one));
    ASSERT_TRUE(loader.LoadResource(300, 2, two));
    EXPECT_EQ(one.width, 32);
    EXPECT_EQ(two.width, 64);
    // An id with no file fails and leaves the output image not valid.
    EXPECT_FALSE(loader.LoadResource(999999, 1, none));
    EXPECT_FALSE(none.IsValid());
}

TEST(PngBitmapLoaderWin32, RefusesDataItCannotReadAndLeavesTheImageAlone)
{
    PngBitmapLoader loader({});
    // The size check guarantees the 40-byte head and the offset 60 used below lie inside the file.
    const std::vector<uint8_t> png = ReadFile(kSkins + "/300.png");
    ASSERT_GT(png.size(), 64u);
    const std::vector<uint8_t> garbage(200, 0x5A);
    const std::vector<uint8_t> headOnly(png.begin(), png.begin() + 40);
    std::vector<uint8_t> corrupted = png;
    for (size_t i = 60; i < corrupted.size(); ++i)
        corrupted[i] ^= 0xFF;
    struct Case {
        const char* name;
        const std::vector<uint8_t>* bytes;
    };
    for (const Case c : {Case{"garbage", &garbage}, Case{"head only", &headOnly}, Case{"corrupted", &corrupted}}) {
        SCOPED_TRACE(c.name);
        toolkit::CCDecodedImage image;
        // A width of 7 set beforehand shows whether a Decode that fails has written into the
        // image.
        image.width = 7;
        EXPECT_FALSE(loader.Decode(c.bytes->data(), c.bytes->size(), image));
        EXPECT_EQ(image.width, 7);
    }
    toolkit::CCDecodedImage image;
    // Both a null pointer and a real pointer with zero length are refused.
    EXPECT_FALSE(loader.Decode(nullptr, 0, image));
    EXPECT_FALSE(loader.Decode(png.data(), 0, image));
}

// CRC-32 with the reflected polynomial, computed bit by bit; the inversions on entry and exit give
// the usual all-ones start and final XOR. 0u - (crc & 1) is all ones when the low bit is set and
// zero otherwise, so the polynomial is only XORed in then.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Most significant byte first, as PNG stores lengths and sizes.
void PutBig32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

// Chunk layout: big-endian data length, four type characters, the data, then the CRC over type and
// data but not the length; type must hold at least four characters.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutBig32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    PutBig32(out, Crc32(typed.data(), typed.size()));
}

// A complete black PNG of one bit per pixel, its rows stored uncompressed:
// a picture of many pixels in few bytes that any decoder reads whole.
std::vector<uint8_t> BlackPng(uint32_t width, uint32_t height)
{
    // Example: width 64 gives 1 + 71 / 8 = 9 bytes a row, so height 48 gives 432 raw bytes; all
    // zero means filter none and black pixels.
    const size_t rowBytes = 1 + (width + 7) / 8; // filter byte, then the bits
    const std::vector<uint8_t> raw(rowBytes * height, 0);
    std::vector<uint8_t> zlib = {0x78, 0x01};
    constexpr size_t kStoredBlock = 65535;
    // Deflate stored blocks carry at most 65535 bytes, the limit of their 16-bit length; each
    // starts with a byte whose low bit marks the last block, then the length and its complement,
    // little-endian. For 8193 x 8193, rows are 1026 bytes, 8,406,018 in all, so 129 blocks.
    for (size_t at = 0; at < raw.size(); at += kStoredBlock) {
        const auto length = static_cast<uint16_t>(std::min(kStoredBlock, raw.size() - at));
        zlib.push_back(at + length == raw.size() ? 1 : 0);
        zlib.insert(zlib.end(), {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(~length), static_cast<uint8_t>(~length >> 8)});
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + length));
    }
    // Over all-zero data the Adler-32 sum A stays 1 and sum B gains 1 a byte, so B is the byte
    // count modulo 65521.
    const uint32_t adler = (static_cast<uint32_t>(raw.size() % 65521) << 16) | 1; // all bytes zero
    PutBig32(zlib, adler);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(header, width);
    PutBig32(header, height);
    // After bit depth and colour type come the compression, filter and interlace methods, all 0.
    header.insert(header.end(), {1, 0, 0, 0, 0}); // 1 bit, greyscale
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", {});
    return png;
}

// A picture from the online service is untrusted: more than 64 M pixels
// (256 MB decoded, the limit Qt's reader keeps on Linux) is refused, however
// few bytes the file takes, and a head claiming 40000 x 40000 pixels (6.4 GB)
// allocates nothing.
TEST(PngBitmapLoaderWin32, RefusesPicturesOfTooManyPixels)
{
    PngBitmapLoader loader({});
    toolkit::CCDecodedImage image;
    // The small file is decoded first to show BlackPng writes a readable PNG, so the refusal below
    // comes from the pixel count and not from a broken file.
    const std::vector<uint8_t> small = BlackPng(64, 48);
    ASSERT_TRUE(loader.Decode(small.data(), small.size(), image)) << "the generated file is a PNG";
    EXPECT_EQ(image.width, 64);
    // 64 * 47 + 63 = 3071 is the last pixel, which must come out opaque black.
    EXPECT_EQ(image.pixels[64 * 47 + 63], 0xFF000000u);
    EXPECT_FALSE(image.hasAlpha);

    // 8193 * 8193 = 67,125,249 pixels, just over 8192 * 8192 = 67,108,864, yet the file holds only
    // about 8.4 MB of zero rows.
    constexpr uint32_t kSide = 8193; // 8192 * 8192 pixels is the most
    const std::vector<uint8_t> large = BlackPng(kSide, kSide);
    toolkit::CCDecodedImage refused;
    EXPECT_FALSE(loader.Decode(large.data(), large.size(), refused));
    EXPECT_FALSE(refused.IsValid());

    const uint8_t huge[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
                            0x44, 0x52, 0x00, 0x00, 0x9C, 0x40, 0x00, 0x00, 0x9C, 0x40, 0x08, 0x06, 0x00, 0x00,
                            0x00, 0x51, 0x0C, 0x0E, 0x05, 0x00, 0x00, 0x00, 0x0C, 0x49, 0x44, 0x41, 0x54, 0x78,
                            0x9C, 0x63, 0x60, 0xA0, 0x0C, 0x00, 0x00, 0x00, 0x40, 0x00, 0x01, 0xB7, 0x34, 0x7C,
                            0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    // The same image, already refused once, must still be not valid after this second refusal.
    EXPECT_FALSE(loader.Decode(huge, sizeof huge, refused));
    EXPECT_FALSE(refused.IsValid());
}

} // namespace
} // namespace platform::gui
