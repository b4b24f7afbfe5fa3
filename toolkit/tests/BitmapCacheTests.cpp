/*
 * Tests the bitmap cache through a fixture whose in-memory loader serves images by id and scale
 * and counts its loads. The tests cover shared references and deletion at the last release,
 * missing ids, size queries that load and give back, strips cached apart from plain bitmaps of the
 * same id, the capacity limit, a page giving back its background, and counted toolkit start and
 * stop.
 */
#include "base/Trace.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCToolkit.h"
#include "toolkit/tests/RecordingWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace toolkit {
namespace {

using testing::SolidImage;
using testing::ToolkitFixture;

TEST(BitmapCache, SharesOneBitmapAndDeletesItAtTheLastRelease)
{
    ToolkitFixture f;
    // The second argument of Put is the scale; this is a 4 by 2 opaque image.
    f.loader.Put(200, 1, SolidImage(4, 2, 0xFF102030));
    CCBitmapCache& cache = *GetBitmapCache();
    CCBitmap* a = cache.GetBitmap(200, true);
    // A second request adds a reference to the same object without loading again.
    CCBitmap* b = cache.GetBitmap(200, false);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(f.loader.loads, 1);
    EXPECT_EQ(cache.TotalReferences(), 2);
    // Release answers the references left; the bitmap is deleted at 0, and releasing it again
    // answers 0.
    EXPECT_EQ(cache.Release(a), 1);
    EXPECT_EQ(cache.LiveCount(), 1);
    EXPECT_EQ(cache.Release(b), 0);
    EXPECT_EQ(cache.LiveCount(), 0);
    EXPECT_EQ(cache.Release(b), 0) << "no longer cached";
    // Loaded afresh after its deletion.
    CCBitmap* c = cache.GetBitmap(200, true);
    EXPECT_EQ(f.loader.loads, 2);
    cache.Release(c);
}

TEST(BitmapCache, MissingResourceAnswersNone)
{
    ToolkitFixture f;
    // An unknown id answers null, caches nothing, and GetSize answers 0 by 0.
    EXPECT_EQ(GetBitmapCache()->GetBitmap(999, false), nullptr);
    EXPECT_EQ(GetBitmapCache()->LiveCount(), 0);
    EXPECT_EQ(GetBitmapCache()->GetSize(999), (CCPoint{0, 0}));
}

TEST(BitmapCache, SizeLoadsAndGivesBack)
{
    ToolkitFixture f;
    f.loader.Put(7, 1, SolidImage(30, 12, 0xFFFFFFFF));
    // GetSize loads the bitmap only to read its size and gives it back.
    EXPECT_EQ(GetBitmapCache()->GetSize(7), (CCPoint{30, 12}));
    EXPECT_EQ(GetBitmapCache()->LiveCount(), 0);
}

TEST(BitmapCache, StripAskedForAPlainBitmapIdIsCachedApart)
{
    ToolkitFixture f;
    f.loader.Put(206, 1, SolidImage(90, 30, 0xFFFFFFFF));
    f.loader.Put(206, 2, SolidImage(180, 60, 0xFFFFFFFF));
    CCBitmapCache& cache = *GetBitmapCache();
    std::string traced;
    // The sink is swapped to catch the trace line for a plain bitmap id asked for as a strip, and
    // restored before the checks.
    base::TraceSink previous = base::setTraceSink([&](std::string_view line) { traced += line; });
    CCBitmap* plain = cache.GetBitmap(206, false);
    CCImageStrip* strip = cache.GetStripByFrameCount(206, 3, true);
    base::setTraceSink(previous);
    EXPECT_EQ(traced, "\n!! BITMAP 206 is NOT a CCImageStrip");
    ASSERT_NE(strip, nullptr);
    EXPECT_NE(static_cast<CCBitmap*>(strip), plain);
    // Three frames across 90 pixels give 30-pixel frames, and the scale-2 image is found too.
    EXPECT_EQ(strip->frameWidth, 30);
    EXPECT_TRUE(strip->HasScale(2));
    EXPECT_EQ(cache.LiveCount(), 2);
    // Asked again, the strip itself is shared.
    EXPECT_EQ(cache.GetStripByFrameWidth(206, 30, true), strip);
    // Two strip requests took two references, so two releases are needed.
    EXPECT_EQ(cache.Release(strip), 1);
    EXPECT_EQ(cache.Release(strip), 0);
    EXPECT_EQ(cache.Release(plain), 0);
}

TEST(BitmapCache, FullCacheAnswersNone)
{
    ToolkitFixture f;
    CCBitmapCache& cache = *GetBitmapCache();
    // One image more than the cache holds is registered, and the first kCapacity requests fill the
    // cache.
    for (uint32_t id = 1; id <= CCBitmapCache::kCapacity + 1; ++id)
        f.loader.Put(id, 1, SolidImage(1, 1, 0xFFFFFFFF));
    for (uint32_t id = 1; id <= CCBitmapCache::kCapacity; ++id)
        ASSERT_NE(cache.GetBitmap(id, false), nullptr) << id;
    // The request beyond capacity answers null, while an id already cached is still returned.
    EXPECT_EQ(cache.GetBitmap(CCBitmapCache::kCapacity + 1, false), nullptr);
    EXPECT_NE(cache.GetBitmap(1, false), nullptr) << "a cached one is still shared";
}

TEST(BitmapCache, PageGivesItsBackgroundBackWhenDestroyed)
{
    ToolkitFixture f;
    f.loader.Put(200, 1, SolidImage(64, 48, 0xFF203040));
    {
        // The page holds a reference to background 200 until its destructor runs at the end of the
        // block.
        CCPage page(101, {0, 0, 64, 48}, 200);
        ASSERT_NE(page.background, nullptr);
        EXPECT_EQ(GetBitmapCache()->LiveCount(), 1);
    }
    EXPECT_EQ(GetBitmapCache()->LiveCount(), 0);
}

TEST(BitmapCache, StartAndStopAreCounted)
{
    testing::MemoryLoader loader;
    ToolkitStart({&loader, nullptr});
    CCBitmapCache* cache = GetBitmapCache();
    // A second start reuses the same cache; only the stop that matches the first start removes it.
    ToolkitStart({&loader, nullptr});
    EXPECT_EQ(GetBitmapCache(), cache);
    ToolkitStop();
    EXPECT_EQ(GetBitmapCache(), cache) << "only the last stop acts";
    ToolkitStop();
    EXPECT_EQ(GetBitmapCache(), nullptr);
}

} // namespace
} // namespace toolkit
