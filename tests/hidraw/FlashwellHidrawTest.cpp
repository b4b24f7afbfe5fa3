// Flashwell with hidapi's hidraw backend: its reads wait in poll() on the
// emulated node (the bootloader's interrupt-in pipe), its writes are output
// reports; the pedal re-enumerates as the kernel does.
#include "tests/hidraw/HidrawBed.h"

#include <gtest/gtest.h>

using hidraw_test::HidrawBed;
using namespace std::chrono_literals;

namespace {

// Deterministic pseudo-random bytes: each byte is bits 16–23 of a linear congruential state. The
// image is identical on every run, and a misplaced or lost page shows up in the byte-for-byte
// comparison.
std::vector<std::uint8_t> image(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 0x2468ACE1u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// The vid and pid packed here match the -id flashwell is given below. A pack failure is only an
// EXPECT, so the path is still returned and later steps fail on it.
std::string packed(const e2e::TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    const std::string raw = dir.write("image.bin", bytes);
    const std::string out = dir.file("update.sfu");
    auto r = e2e::run(
        {SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "Tuner Pedal", "--version", "2.2.0", raw, out});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return out;
}

e2e::RunResult flashwell(const HidrawBed& bed, const std::string& file)
{
    // The bed's environment makes hidapi see the emulated node. The 90 s limit bounds the run.
    return e2e::run({FLASHWELL, "--headless", "-path:" + file, "-id:vid_2368&pid_8002"}, bed.environment(), 90s);
}

} // namespace

TEST(FlashwellHidraw, FlashesByteForByteAndThePedalComesBackInNormalMode)
{
    e2e::TempDir dir;
    // 64 KiB plus a 300-byte tail, so the image does not end on a round size.
    const auto bytes = image(64 * 1024 + 300);
    const std::string file = packed(dir, bytes);
    // --flash-out makes the emulator write its flash to a file, which is compared with the image.
    HidrawBed bed({"--mode", "update", "--flash-out", dir.file("flash.bin")});
    ASSERT_TRUE(bed.ready()) << bed.log();
    auto r = flashwell(bed, file);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Update successful.\n"), std::string::npos) << r.out;
    EXPECT_TRUE(dir.read("flash.bin") == bytes) << "flash differs from the image";
    // The bootloader switches back when the updater lets go: a new node.
    EXPECT_TRUE(bed.waitForLog("add /dev/hidraw1 2368:0003")) << bed.log();
    EXPECT_EQ(bed.findings(), "");
}

TEST(FlashwellHidraw, APedalThatVanishesMidImageAndReturnsIsFinishedByTheRetry)
{
    e2e::TempDir dir;
    const auto bytes = image(32 * 1024);
    const std::string file = packed(dir, bytes);
    // The pedal vanishes after page 10 and returns after 700, in units set by hidraw-pedal's
    // option. Flashwell must retry until the whole image is written.
    HidrawBed bed({"--mode", "update", "--flash-out", dir.file("flash.bin"), "--fault", "vanish-after-page=10",
                   "--fault", "return-after=700"});
    ASSERT_TRUE(bed.ready()) << bed.log();
    auto r = flashwell(bed, file);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Update successful.\n"), std::string::npos) << r.out;
    EXPECT_TRUE(dir.read("flash.bin") == bytes) << "flash differs from the image";
    // Gone and back as a fresh node, as a USB device does.
    EXPECT_NE(bed.log().find("remove /dev/hidraw0"), std::string::npos) << bed.log();
    // The returning node still has pid 8002: the pedal is still in update mode.
    EXPECT_NE(bed.log().find("add /dev/hidraw1 2368:8002"), std::string::npos) << bed.log();
}

TEST(FlashwellHidraw, ABootloaderThatNeverAcknowledgesFailsWithinTheRetryTime)
{
    e2e::TempDir dir;
    const std::string file = packed(dir, image(4096));
    // No --flash-out here; only the failure is checked.
    HidrawBed bed({"--mode", "update", "--fault", "never-ack"});
    ASSERT_TRUE(bed.ready()) << bed.log();
    const auto start = std::chrono::steady_clock::now();
    auto r = flashwell(bed, file);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("-- Update Error! --"), std::string::npos) << r.out;
    // Well under the 90 s run limit, so the failure must come from flashwell's own retry time and
    // not from the run being cut off.
    EXPECT_LT(took, 25s);
}
