// The skins built into a program, already decoded: looked up by id and scale,
// never above the largest scale asked for, and image files from elsewhere
// decoded as before.
#include "framework/BuiltInSkinLoader.h"
#include "assets/skins/Skins.h"

#include <gtest/gtest.h>

namespace {

// One lookup case: the lookup function, skin id, requested scale, the loader's largest scale and
// whether LoadResource should succeed. `what` names the test instance.
struct Case {
    const char* what;
    framework::BuiltInSkinLoader::Lookup lookup;
    uint32_t id;
    int scale;
    int largestScale;
    bool found;
};

class BuiltInSkins : public ::testing::TestWithParam<Case> {};

TEST_P(BuiltInSkins, LendsThePixelsBuiltInOrAnswersNone)
{
    const Case& c = GetParam();
    framework::BuiltInSkinLoader loader(c.lookup, c.largestScale);
    toolkit::CCDecodedImage image;
    // For cases that should not be found, only the false result is checked; nothing is said about
    // the image then.
    ASSERT_EQ(loader.LoadResource(c.id, c.scale, image), c.found);
    if (!c.found)
        return;
    const skins::Pixels built = c.lookup(c.id, c.scale);
    ASSERT_NE(built.data, nullptr);
    EXPECT_EQ(image.width, built.width);
    EXPECT_EQ(image.height, built.height);
    EXPECT_EQ(image.hasAlpha, built.hasAlpha);
    EXPECT_TRUE(image.IsValid());
    // The image must point at the lookup's own pixel data, and its pixel vector stays empty, which
    // shows that no copy was made.
    EXPECT_EQ(image.Data(), built.data) << "the pixels built in, not a copy";
    EXPECT_TRUE(image.pixels.empty());
}

// Scale2OnAScale1Screen refuses scale 2 because the largest scale is 1, although the same id is
// found at scale 2 when the largest scale is 2. NoLookup passes a null lookup function.
INSTANTIATE_TEST_SUITE_P(Cases, BuiltInSkins,
                         ::testing::Values(Case{"TunedeckBackground", skins::tunedeckPixels, 200, 1, 2, true},
                                           Case{"TunedeckBackgroundAtScale2", skins::tunedeckPixels, 200, 2, 2, true},
                                           Case{"Scale2OnAScale1Screen", skins::tunedeckPixels, 200, 2, 1, false},
                                           Case{"FlashwellProgress", skins::flashwellPixels, 202, 1, 2, true},
                                           Case{"TunedeckOnlyPictureInFlashwell", skins::flashwellPixels, 509, 1, 2,
                                                false},
                                           Case{"UnknownId", skins::tunedeckPixels, 4242, 1, 2, false},
                                           Case{"NoLookup", nullptr, 200, 1, 2, false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(BuiltInSkins, ImageFilesFromElsewhereAreDecoded)
{
    framework::BuiltInSkinLoader loader(skins::tunedeckPixels);
    const auto png = skins::tunedeck(508, 1); // any PNG file will do
    ASSERT_FALSE(png.empty());
    toolkit::CCDecodedImage image;
    // The encoded file for 508 is decoded and compared, by size only, with the built-in pixels for
    // the same id and scale.
    ASSERT_TRUE(loader.Decode(png.data(), png.size(), image));
    const skins::Pixels built = skins::tunedeckPixels(508, 1);
    EXPECT_EQ(image.width, built.width);
    EXPECT_EQ(image.height, built.height);

    // A short buffer that holds no complete image must make Decode return false.
    const uint8_t damaged[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
    EXPECT_FALSE(loader.Decode(damaged, sizeof damaged, image));
}

} // namespace
