#include "flashwell/SfuFile.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"

#include "flashwell/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

using flashwell::SfuFile;
using flashwell::SfuLoadResult;
using flashwell::testing::patternImage;
using flashwell::testing::ScratchFolder;

namespace {

flashwell::SfuDescription pedal()
{
    return {0x2368, 0x8002, "Tuner Pedal", {1, 3, 7}};
}

// Recomputes the whole-file checksum after a test changed the header.
void reseal(std::vector<std::uint8_t>& file)
{
    base::writeLe32(file.data() + 8, base::crc32RightShift(file.data() + 12, file.size() - 12));
}

} // namespace

TEST(SfuFile, LoadsAPackedFileWithItsHeaderValues)
{
    ScratchFolder dir;
    auto image = patternImage(3000);
    SfuFile f;
    ASSERT_EQ(f.load(dir.write("a.sfu", flashwell::packSfu(pedal(), image))), SfuLoadResult::Ok);
    EXPECT_EQ(f.vendorId(), 0x2368);
    EXPECT_EQ(f.productId(), 0x8002);
    EXPECT_EQ(f.deviceName(), "Tuner Pedal");
    EXPECT_EQ(f.version(), (device::DeviceVersion{1, 3, 7}));
    EXPECT_EQ(f.imageLength(), 3000u);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), f.image()));
}

TEST(SfuFile, EveryByteFromOffsetEightOnIsChecked)
{
    // Bytes 8-11 are the checksum itself, 12 on are covered by it: the
    // identifiers, the name, the reserved byte, the version, the length and
    // the image alike.
    auto good = flashwell::packSfu(pedal(), patternImage(100));
    for (std::size_t i = 8; i < good.size(); ++i) {
        auto bad = good;
        bad[i] ^= 0x01;
        SfuFile f;
        EXPECT_EQ(f.parse(bad), SfuLoadResult::BadChecksum) << "byte " << i;
        EXPECT_FALSE(f.loaded());
    }
}

TEST(SfuFile, RejectsWhatIsNotAWholeValidFile)
{
    auto good = flashwell::packSfu(pedal(), patternImage(64));
    auto magic7 = good;
    magic7[7] = 'X'; // first seven bytes still match
    auto shortHeader = std::vector<std::uint8_t>(good.begin(), good.begin() + 55);
    auto overLong = good; // the header claims one byte more than the file holds
    base::writeLe32(overLong.data() + 52, 65);
    reseal(overLong);
    auto huge = flashwell::packSfu(pedal(), {});
    base::writeLe32(huge.data() + 52, 0xFFFFFFFFu);
    reseal(huge);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        SfuLoadResult expected;
    } cases[] = {
        {"empty", {}, SfuLoadResult::BadMagic},
        {"seven magic bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 7), SfuLoadResult::BadMagic},
        {"eighth magic byte differs", magic7, SfuLoadResult::BadMagic},
        {"header cut at 55 bytes", shortHeader, SfuLoadResult::TooShort},
        {"image length past the end", overLong, SfuLoadResult::ImageBeyondFile},
        {"image length past the end, huge", huge, SfuLoadResult::ImageBeyondFile},
    };
    for (const auto& c : cases) {
        SfuFile f;
        EXPECT_EQ(f.parse(c.bytes), c.expected) << c.name;
        EXPECT_FALSE(f.loaded()) << c.name;
        EXPECT_EQ(f.imageLength(), 0u) << c.name;
    }
}

TEST(SfuFile, HeaderOnlyFileWithEmptyImageLoads)
{
    auto file = flashwell::packSfu(pedal(), {});
    ASSERT_EQ(file.size(), 56u);
    SfuFile f;
    EXPECT_EQ(f.parse(file), SfuLoadResult::Ok);
    EXPECT_EQ(f.imageLength(), 0u);
}

TEST(SfuFile, TrailingBytesAfterTheImageAreAllowedButNotPartOfIt)
{
    auto file = flashwell::packSfu(pedal(), patternImage(10));
    file.insert(file.end(), {1, 2, 3});
    base::writeLe32(file.data() + 52, 10);
    reseal(file);
    SfuFile f;
    ASSERT_EQ(f.parse(file), SfuLoadResult::Ok);
    EXPECT_EQ(f.imageLength(), 10u);
}

TEST(SfuFile, NameFillingAllThirtyTwoBytesIsCutThere)
{
    auto file = flashwell::packSfu(pedal(), patternImage(4));
    for (std::size_t i = 16; i < 48; ++i)
        file[i] = 'N';
    file[48] = 'Z'; // the reserved byte right after must not join the name
    reseal(file);
    SfuFile f;
    ASSERT_EQ(f.parse(file), SfuLoadResult::Ok);
    EXPECT_EQ(f.deviceName(), std::string(32, 'N'));
}

TEST(SfuFile, MissingFileOrFolderCannotBeOpened)
{
    ScratchFolder dir;
    SfuFile f;
    EXPECT_EQ(f.load(dir.path() + "/none.sfu"), SfuLoadResult::CannotOpen);
    EXPECT_EQ(f.load(dir.path()), SfuLoadResult::CannotOpen);
}

// A FIFO used to block the open for good, and /dev/zero or a huge file were
// read until the heap ran out (a throw out of the window's event handler).
// (On Windows the bounded read's own tests refuse a device.)
#ifndef _WIN32
TEST(SfuFile, OnlyRegularFilesOfAtMostTheNumberablePagesAreRead)
{
    ScratchFolder dir;
    const std::string fifo = dir.path() + "/pipe.sfu";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string huge = dir.path() + "/huge.sfu";
    {
        std::vector<std::uint8_t> head = flashwell::packSfu(pedal(), patternImage(10, 1));
        std::FILE* f = std::fopen(huge.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(head.data(), 1, head.size(), f);
        std::fclose(f);
        // Sparse: one byte more than a header and 65536 pages.
        ASSERT_EQ(::truncate(huge.c_str(), static_cast<off_t>(flashwell::kSfuHeaderSize +
                                                              flashwell::kMaxPages * flashwell::kPageSize + 1)),
                  0);
    }
    struct Case {
        std::string path;
        SfuLoadResult expected;
    };
    for (const Case& c : {Case{fifo, SfuLoadResult::NotARegularFile}, Case{"/dev/zero", SfuLoadResult::NotARegularFile},
                          Case{huge, SfuLoadResult::ImageTooLong}}) {
        SfuFile f;
        EXPECT_EQ(f.load(c.path), c.expected) << c.path;
        EXPECT_FALSE(f.loaded());
    }
    EXPECT_NE(std::string(flashwell::describe(SfuLoadResult::ImageTooLong)).find("65536 pages"), std::string::npos);
}

#endif

TEST(SfuFile, SecondFileReplacesTheFirstAndAFailedLoadDiscardsOrKeeps)
{
    ScratchFolder dir;
    auto first = dir.write("1.sfu", flashwell::packSfu(pedal(), patternImage(10, 1)));
    auto second = dir.write("2.sfu", flashwell::packSfu({0x2368, 0x8003, "Other", {2, 0, 0}}, patternImage(20, 2)));
    auto bad = dir.write("bad.sfu", {'K', 'E', 'L', 'B', 'I', 'X', 'F', 'W', 0, 0});

    SfuFile f;
    ASSERT_EQ(f.load(first), SfuLoadResult::Ok);
    ASSERT_EQ(f.load(second), SfuLoadResult::Ok);
    EXPECT_EQ(f.deviceName(), "Other");
    EXPECT_EQ(f.imageLength(), 20u);

    // Kept: the previous file stays exactly as it was, header included.
    EXPECT_EQ(f.load(bad, true), SfuLoadResult::TooShort);
    EXPECT_TRUE(f.loaded());
    EXPECT_EQ(f.deviceName(), "Other");
    EXPECT_EQ(f.productId(), 0x8003);

    EXPECT_EQ(f.load(bad), SfuLoadResult::TooShort);
    EXPECT_FALSE(f.loaded());
    EXPECT_EQ(f.deviceName(), "");
    EXPECT_EQ(f.version(), (device::DeviceVersion{255, 255, 255}));
}

TEST(SfuFile, ImageOfMorePagesThanAPageIndexCanNumberIsRejected)
{
    // 65536 pages fit the 16-bit page index; one byte more would wrap onto
    // page 0.
    std::vector<std::uint8_t> image(flashwell::kMaxPages * flashwell::kPageSize + 1, 0xA5);
    SfuFile f;
    EXPECT_EQ(f.parse(flashwell::packSfu(pedal(), image)), SfuLoadResult::ImageTooLong);
    image.pop_back();
    EXPECT_EQ(f.parse(flashwell::packSfu(pedal(), image)), SfuLoadResult::Ok);
}
