/*
 * Tests the updater's transport and device against the in-process pedal rig: finding and opening
 * by vendor and product, reading versions, cutting an image into pages and blocks,
 * acknowledgements, and how a loaded file and a given identity set the target. Each test builds an
 * `Updater`, whose device talks over the rig's bus, usually opens by identity and loads a packed
 * file through `prepare()`. It then calls `writeImage()` and checks the frames the bus recorded
 * and the rig's flash and statistics. `rig.fault` makes the simulated pedal stay silent, damage,
 * delay or refuse its replies.
 */
#include "flashwell/UpdaterDevice.h"

#include "base/Crc32.h"
#include "flashwell/tests/PedalRig.h"
#include "flashwell/tests/TestFiles.h"

#include <gtest/gtest.h>

using namespace flashwell;
using namespace flashwell::testing;

namespace {

// Reply timeout for every transport and device here; it keeps the tests where the pedal never
// answers ("silent", "never-ack") short.
constexpr int kShortTimeoutMs = 300;

// Members are built in declaration order, so `rig` must stay above `device`, whose initializer
// takes `rig.bus`.
struct Updater {
    explicit Updater(sim::PedalOptions options = PedalRig::updateModeOptions())
        : rig(std::move(options)), device(rig.bus, kShortTimeoutMs)
    {}

    // Loads a pedal file with this image and opens the device by identity,
    // as the command-line update does.
    void prepare(const std::vector<std::uint8_t>& image)
    {
        // The identity text names vendor 0x2368 and product 0x8002, the same pair the packed file
        // carries. An ASSERT failing here returns only from `prepare`, not from the calling test.
        ASSERT_TRUE(device.openByIdentity("vid_2368&pid_8002"));
        ASSERT_TRUE(device.load(dir.write("fw.sfu", packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 0, 0}}, image))));
    }

    // The test code reads entry i as page i, so it relies on these frames coming back in the order
    // they were sent.
    std::vector<device::Frame> pageStarts() { return rig.bus->writtenCommands(device::BOOT_CMD_PAGE_START); }

    ScratchFolder dir;
    PedalRig rig;
    UpdaterDevice device;
};

} // namespace

TEST(UpdaterTransport, FindGivesNotFoundFoundOrAlreadyOpen)
{
    PedalRig rig;
    // Listed but cannot be opened; and a path that reads like the pedal's
    // but belongs to another vendor's device.
    rig.inner->others = {{"/dev/hidraw7#VID_2368&PID_8003", 0x2368, 0x8003},
                         {"/dev/hidraw8#vid_2368&pid_0003", 0x1234, 0x0003}};
    UpdaterTransport t(rig.bus, kShortTimeoutMs);

    // With `false`, find only reports the device; with `true` it also opens it.
    EXPECT_EQ(t.find(0x2368, 0x8002, false), FindResult::Found);
    EXPECT_FALSE(t.isOpen());
    EXPECT_EQ(t.find(0x2368, 0x8002, true), FindResult::Found);
    EXPECT_TRUE(t.isOpen());
    // Once that identity is open, find answers AlreadyOpen whether or not it is asked to open.
    EXPECT_EQ(t.find(0x2368, 0x8002, true), FindResult::AlreadyOpen);
    EXPECT_EQ(t.find(0x2368, 0x8002, false), FindResult::AlreadyOpen);

    // Found, but it cannot be opened; the old handle goes.
    EXPECT_EQ(t.find(0x2368, 0x8003, false), FindResult::Found);
    // A find that does not open leaves the current handle alone.
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(t.find(0x2368, 0x8003, true), FindResult::NotFound);
    EXPECT_FALSE(t.isOpen());

    ASSERT_EQ(t.find(0x2368, 0x8002, true), FindResult::Found);
    // Matching goes by the identity the device reports. The second listed entry reports vendor
    // 0x1234, so its path text alone is not enough.
    EXPECT_EQ(t.find(0x2368, 0x0003, true), FindResult::NotFound) << "the path text alone does not match";
    EXPECT_FALSE(t.isOpen()) << "nothing matched: closed";
}

TEST(UpdaterDevice, OpensByIdentityTextInAnyLetterCase)
{
    Updater u;
    // The open fails because 0x8003 is listed but cannot be opened, yet the target and the
    // given-identity flag are kept.
    EXPECT_FALSE(u.device.openByIdentity("vid_2368&pid_8003"));
    EXPECT_EQ(u.device.target(), (DeviceIdentity{0x2368, 0x8003}));
    EXPECT_TRUE(u.device.identityGiven());
    EXPECT_TRUE(u.device.openByIdentity("VID_2368&PID_8002"));
    EXPECT_EQ(u.device.target(), (DeviceIdentity{0x2368, 0x8002}));
    EXPECT_TRUE(u.device.present());
}

TEST(UpdaterDevice, NeedsAFileOrAGivenIdentity)
{
    Updater u;
    // Neither a file nor an identity has been given, so there is nothing to look for.
    EXPECT_FALSE(u.device.present());
    EXPECT_FALSE(u.device.ensureOpen());
    EXPECT_FALSE(u.device.readVersions());
    ASSERT_TRUE(u.device.openByIdentity("vid_2368&pid_8002"));
    EXPECT_FALSE(u.device.writeImage()) << "an identity without a file has nothing to write";
    EXPECT_TRUE(u.rig.bus->written().empty());
}

TEST(UpdaterDevice, ReadsVersionsAndKeepsThemWhenNoReplyComes)
{
    sim::PedalOptions options = PedalRig::updateModeOptions();
    options.hardware = {1, 2, 3};
    options.firmware = {4, 5, 6};
    Updater u(options);
    ASSERT_TRUE(u.device.openByIdentity("vid_2368&pid_8002"));
    // 255.255.255 is what a version reads as before any reply has come.
    EXPECT_EQ(u.device.hardwareVersion(), (device::DeviceVersion{255, 255, 255}));
    ASSERT_TRUE(u.device.readVersions());
    EXPECT_EQ(u.device.hardwareVersion(), (device::DeviceVersion{1, 2, 3}));
    EXPECT_EQ(u.device.firmwareVersion(), (device::DeviceVersion{4, 5, 6}));

    Updater silent(options);
    silent.rig.fault("silent");
    ASSERT_TRUE(silent.device.openByIdentity("vid_2368&pid_8002"));
    // No reply before the timeout: the call fails and the versions keep their unknown values.
    EXPECT_FALSE(silent.device.readVersions());
    EXPECT_EQ(silent.device.firmwareVersion(), (device::DeviceVersion{255, 255, 255}));
}

TEST(UpdaterDevice, DamagedFramesAreSkippedUntilAValidOneArrives)
{
    // Each fault spoils a reply frame, in its checksum or in its marker. The read must skip it and
    // take the next valid frame.
    for (const char* fault : {"bad-checksum=1", "bad-marker=1"}) {
        sim::PedalOptions options = PedalRig::updateModeOptions();
        options.firmware = {4, 5, 6};
        Updater u(options);
        u.rig.fault(fault);
        ASSERT_TRUE(u.device.openByIdentity("vid_2368&pid_8002"));
        EXPECT_TRUE(u.device.readVersions()) << fault;
        EXPECT_EQ(u.device.firmwareVersion(), (device::DeviceVersion{4, 5, 6})) << fault;
    }
}

// Pages are 1024 bytes. For 2500: two whole pages (indices 0 and 1) plus a 452-byte tail sent as
// page 2, while the last whole index stays 1. For 1072: one whole page plus a 48-byte tail, so
// pages 0 and 1 with last index 0.
TEST(UpdaterDevice, PagesAnnounceTheirIndexAndTheLastWholePage)
{
    struct Case {
        std::size_t length;
        std::vector<std::uint16_t> pages;
        std::uint16_t lastIndex;
    } cases[] = {
        {1024, {0}, 0},
        {2048, {0, 1}, 1},
        // Not whole pages: the tail page follows the announced last index.
        {2500, {0, 1, 2}, 1},
        {1072, {0, 1}, 0},
        // No whole page at all: its only page is the last.
        {500, {0}, 0},
    };
    for (const auto& c : cases) {
        Updater u;
        auto image = patternImage(c.length, static_cast<unsigned>(c.length));
        u.prepare(image);
        ASSERT_TRUE(u.device.writeImage()) << c.length;
        auto starts = u.pageStarts();
        ASSERT_EQ(starts.size(), c.pages.size()) << c.length;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            // Page-start payload layout as checked: page index as LE16 at 11, last whole index as
            // LE16 at 13, zero at 5, and frame byte 1 holding the payload length 19.
            EXPECT_EQ(payloadLe16(starts[i], 11), c.pages[i]) << c.length;
            EXPECT_EQ(payloadLe16(starts[i], 13), c.lastIndex) << c.length;
            EXPECT_EQ(device::payloadByte(starts[i], 5), 0) << "length byte";
            EXPECT_EQ(starts[i][1], 19) << "payload length";
        }
        // Each page must have been acknowledged by the rig, and none refused.
        EXPECT_EQ(u.rig.stats().pagesWritten, c.pages.size()) << "each page acknowledged: " << c.length;
        EXPECT_EQ(u.rig.stats().pagesRejected, 0u) << c.length;
        // Leaving the bootloader is what makes the rig report product 0x0003 and expose the
        // written flash.
        ASSERT_TRUE(u.device.switchMode());
        EXPECT_EQ(u.rig.flash(), image) << "byte-identical flash: " << c.length;
        EXPECT_EQ(u.rig.productId(), 0x0003) << "back in normal mode: " << c.length;
    }
}

// 1124 bytes: page 1 holds 100 image bytes. Its checksum at payload 15 is taken over all 1024
// bytes, with the 924 missing bytes filled with 0xFF. areaChecksum is called with 256 for a
// 1024-byte page.
TEST(UpdaterDevice, ShortLastPageChecksumCoversThePagePaddedWithFF)
{
    Updater u;
    auto image = patternImage(1024 + 100, 9);
    u.prepare(image);
    ASSERT_TRUE(u.device.writeImage());
    auto starts = u.pageStarts();
    ASSERT_EQ(starts.size(), 2u);
    std::vector<std::uint8_t> padded(1024, 0xFF);
    std::copy(image.begin() + 1024, image.end(), padded.begin());
    EXPECT_EQ(payloadLe32(starts[1], 15), base::areaChecksum(padded.data(), 256));
    EXPECT_EQ(payloadLe32(starts[0], 15), base::areaChecksum(image.data(), 256));
}

// A 1024-byte page is 21 blocks of 48 (1008 bytes) plus one of 16. Blocks are numbered 0 to 20,
// and the page's final block carries 0x3FFF instead of its number.
TEST(UpdaterDevice, PagesTravelInBlocksOfFortyEightTheLastMarked)
{
    struct Block {
        std::uint8_t length;
        std::uint16_t sequence;
    };
    std::vector<Block> fullPage;
    for (std::uint16_t i = 0; i < 21; ++i)
        fullPage.push_back({48, i});
    fullPage.push_back({16, 0x3FFF});
    std::vector<Block> fullPageThen48 = fullPage;
    // For 1072, page 1 holds the remaining 48 bytes, so it goes as one block that is also the
    // last.
    fullPageThen48.push_back({48, 0x3FFF}); // exactly 48 left: one block, marked as the last

    struct Case {
        std::size_t length;
        std::vector<Block> blocks;
    } cases[] = {
        {1024, fullPage},
        {1072, fullPageThen48},
        {96, {{48, 0}, {48, 0x3FFF}}},
    };
    for (const auto& c : cases) {
        Updater u;
        auto image = patternImage(c.length, 3);
        u.prepare(image);
        ASSERT_TRUE(u.device.writeImage()) << c.length;
        auto blocks = u.rig.bus->writtenCommands(device::HID_CMD_DATA_BLOCK);
        ASSERT_EQ(blocks.size(), c.blocks.size()) << c.length;
        // Running position in the whole image across pages, used to check that each block starts
        // with the right image byte.
        std::size_t offset = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            EXPECT_EQ(device::payloadByte(blocks[i], 5), c.blocks[i].length) << c.length << " block " << i;
            EXPECT_EQ(payloadLe16(blocks[i], 7), c.blocks[i].sequence) << c.length << " block " << i;
            // Block frame as checked: data length at payload 5, sequence as LE16 at 7, data from
            // payload 11, frame byte 1 = 11 + data length.
            EXPECT_EQ(blocks[i][1], 11 + c.blocks[i].length) << c.length << " block " << i;
            EXPECT_EQ(device::payloadByte(blocks[i], 11), image[offset]) << c.length << " block " << i;
            offset += c.blocks[i].length;
        }
        EXPECT_EQ(u.rig.stats().pagesRejected, 0u) << c.length;
    }
}

TEST(UpdaterDevice, ProgressIsTwentyFiveAfterTheFirstPageOfFour)
{
    Updater u;
    u.prepare(patternImage(4096));
    std::vector<int> progress;
    ASSERT_TRUE(u.device.writeImage([&](int p) { progress.push_back(p); }));
    // 4096 bytes are 4 pages of 22 blocks each, and the callback is called once per block: 88
    // calls.
    ASSERT_EQ(progress.size(), 4u * 22);
    // After the 22nd block, 1024 of 4096 bytes are sent: 25.
    EXPECT_EQ(progress[21], 25);
    EXPECT_EQ(progress[0], 1) << "48 of 4096 bytes";
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
}

TEST(UpdaterDevice, EmptyImageWritesNothingAndSucceeds)
{
    Updater u;
    u.prepare({});
    EXPECT_TRUE(u.device.writeImage());
    EXPECT_TRUE(u.pageStarts().empty());
}

// 3072 bytes are three pages. The expected page-start counts show the write stops at the page that
// failed and never starts a later one.
TEST(UpdaterDevice, RefusedOrUnacknowledgedPageFailsTheWrite)
{
    struct Case {
        const char* fault;
        std::size_t pagesStarted;
    } cases[] = {
        {"no-page-ack=1", 2},
        {"never-ack", 1},
        // A valid answer whose kind byte is not 0x03 is a refusal.
        {"refuse-page=1", 2},
    };
    for (const auto& c : cases) {
        Updater u;
        u.rig.fault(c.fault);
        u.prepare(patternImage(3072));
        EXPECT_FALSE(u.device.writeImage()) << c.fault;
        EXPECT_EQ(u.pageStarts().size(), c.pagesStarted) << "stops at the failed page: " << c.fault;
    }
}

TEST(UpdaterDevice, LoadedFileNamesTheTargetFromThenOn)
{
    // The device is found with the command line's identity; the file that
    // follows names another product, and the commands follow the file: the
    // pedal ignores them, so a file for another device is never written.
    Updater u;
    ASSERT_TRUE(u.device.openByIdentity("vid_2368&pid_8002"));
    ASSERT_TRUE(
        u.device.load(u.dir.write("other.sfu", packSfu({0x2368, 0x8004, "Other", {1, 0, 0}}, patternImage(1024)))));
    // The file's product 0x8004 replaces the identity given on the command line.
    EXPECT_EQ(u.device.target(), (DeviceIdentity{0x2368, 0x8004}));
    EXPECT_FALSE(u.device.writeImage());
    // The rig counts no page as written.
    EXPECT_EQ(u.rig.stats().pagesWritten, 0u);
}

TEST(UpdaterDevice, FailedLoadKeepsTheFileWhileTheIdentityIsGiven)
{
    Updater u;
    auto good = u.dir.write("good.sfu", packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 0, 0}}, patternImage(10)));
    ASSERT_TRUE(u.device.load(good));
    // No identity was given, so a failed load throws away the file loaded before.
    EXPECT_FALSE(u.device.load(u.dir.path() + "/missing.sfu"));
    EXPECT_FALSE(u.device.file().loaded()) << "no identity given: discarded";

    ASSERT_TRUE(u.device.load(good));
    ASSERT_TRUE(u.device.openByIdentity("vid_2368&pid_8002"));
    // With an identity given, the earlier 10-byte file stays loaded and only the load result
    // records the failure.
    EXPECT_FALSE(u.device.load(u.dir.path() + "/missing.sfu"));
    EXPECT_EQ(u.device.lastLoadResult(), SfuLoadResult::CannotOpen);
    EXPECT_TRUE(u.device.file().loaded());
    EXPECT_EQ(u.device.file().imageLength(), 10u);
}
