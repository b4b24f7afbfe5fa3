// flashwell --headless against pedal-sim in update mode, over the socket.
#include "tests/e2e/flashwell/PedalSimProcess.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace fwe2e;
using namespace std::chrono_literals;

namespace {

// The bytes come from a fixed linear congruential sequence, so each run packs the same varied
// image; each byte takes bits 16 to 23 of the state.
std::vector<std::uint8_t> image(std::size_t length)
{
    std::vector<std::uint8_t> bytes(length);
    std::uint32_t x = 12345;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    return bytes;
}

// A firmware file made with sfutool, in a folder whose name has a space.
std::string packed(const TempDir& dir, const std::vector<std::uint8_t>& bytes)
{
    // The image goes into a folder whose name has a space, so the tests also check how flashwell
    // handles such a path.
    std::string raw = dir.write("image.bin", bytes);
    std::string out = dir.file("my firmware/pedal update.sfu");
    // The empty file is written first so that the "my firmware" folder exists when sfutool writes
    // its output there.
    dir.write("my firmware/.keep", {});
    // The identifiers are hex digits, so the header targets vid_2368&pid_8002, the id that
    // flashwell() passes by default.
    auto r = e2e::run(
        {SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "Tuner Pedal", "--version", "2.2.0", raw, out});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return out;
}

RunResult flashwell(const PedalSim& sim, const std::string& file, const std::string& id = "vid_2368&pid_8002",
                    std::chrono::milliseconds limit = 60s)
{
    return e2e::run({FLASHWELL, "--headless", "-path:" + file, "-id:" + id}, {sim.hidSelector()}, limit);
}

// The percentages of the "Progress: N%" lines, in order.
std::vector<int> progressShown(const std::string& out)
{
    std::vector<int> shown;
    // The search resumes one past each match, so each line counts once; stoi skips the
    // 10-character prefix and stops at the "%", e.g. "Progress: 42%" gives 42.
    for (auto at = out.find("Progress: "); at != std::string::npos; at = out.find("Progress: ", at + 1))
        shown.push_back(std::stoi(out.substr(at + 10)));
    return shown;
}

// The pages the simulated bootloader has written, from its status line.
int pagesWritten(const PedalSim& sim)
{
    const std::string status = sim.control("status");
    const auto at = status.find("pages=");
    // -1 when the status has no pages= field, which makes any page-count check fail.
    return at == std::string::npos ? -1 : std::stoi(status.substr(at + 6));
}

} // namespace

TEST(FlashwellEndToEnd, FlashesA256KImageByteIdentical)
{
    TempDir dir;
    // 256 KB makes exactly 256 pages of 1 KB.
    auto bytes = image(256 * 1024);
    std::string file = packed(dir, bytes);
    PedalSim sim(dir, {"--mode", "update", "--flash-out", dir.file("flash.bin")});
    ASSERT_TRUE(sim.ready());
    auto r = flashwell(sim, file);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Updating Tuner Pedal\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Update successful.\n"), std::string::npos) << r.out;
    // The progress is printed as the display poll sees it, so which values
    // appear depends on the machine's speed; it only ever goes forward.
    const auto shown = progressShown(r.out);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << r.out;
    // An output with no progress line at all is accepted too.
    EXPECT_TRUE(shown.empty() || (shown.front() >= 0 && shown.back() <= 100)) << r.out;
    EXPECT_TRUE(dir.read("flash.bin") == bytes) << "flash differs from the image";
    EXPECT_EQ(pagesWritten(sim), 256) << "every 1 KB page once";
    // In normal mode the pedal answers as pid 0003 rather than the bootloader's 8002.
    EXPECT_NE(sim.control("status").find("vid_2368&pid_0003"), std::string::npos) << "back in normal mode";
}

TEST(FlashwellEndToEnd, DeviceThatVanishesMidImageAndReturnsIsFinishedByTheRetry)
{
    TempDir dir;
    // 64 KB plus 300 bytes is 65 pages, the last holding only 300 bytes.
    auto bytes = image(64 * 1024 + 300); // a short last page too
    std::string file = packed(dir, bytes);
    PedalSim sim(dir, {"--mode", "update", "--flash-out", dir.file("flash.bin"), "--fault", "vanish-after-page=20",
                       "--fault", "return-after=700"});
    ASSERT_TRUE(sim.ready());
    // The id is in upper case here, so the run also checks that flashwell accepts it in either
    // case.
    auto r = flashwell(sim, file, "VID_2368&PID_8002");
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Update successful.\n"), std::string::npos) << r.out;
    // The write started again from the first page: pages 0 to 20 were
    // written before the device vanished, then all 65 of the image.
    EXPECT_EQ(pagesWritten(sim), 21 + 65) << r.out;
    EXPECT_TRUE(dir.read("flash.bin") == bytes) << "flash differs from the image";
}

TEST(FlashwellEndToEnd, DeviceThatNeverAcknowledgesFailsAfterAboutFifteenSeconds)
{
    TempDir dir;
    // An 8 KB image gives 8 pages, none of which is ever acknowledged.
    std::string file = packed(dir, image(8 * 1024));
    PedalSim sim(dir, {"--mode", "update", "--flash-out", dir.file("flash.bin"), "--fault", "never-ack"});
    ASSERT_TRUE(sim.ready());
    auto r = flashwell(sim, file);
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("-- Update Error! --\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Update successful."), std::string::npos) << r.out;
    // The run must last between 15 and 20 seconds.
    EXPECT_GE(r.took, 15s);
    EXPECT_LT(r.took, 20s);
    EXPECT_TRUE(dir.read("flash.bin").empty()) << "nothing was flashed";
    EXPECT_NE(sim.control("status").find("vid_2368&pid_8002"), std::string::npos) << "still in its bootloader";
}

TEST(FlashwellEndToEnd, CorruptFileIsReportedAndNothingIsWritten)
{
    TempDir dir;
    auto bytes = image(4096);
    std::string good = packed(dir, bytes);
    auto corrupt = TempDir::readPath(good);
    // Offset 56 is the header size (see the sfutool test), so this flips one bit in the eleventh
    // image byte.
    corrupt[56 + 10] ^= 0x40;
    std::string file = dir.write("corrupt.sfu", corrupt);
    PedalSim sim(dir, {"--mode", "update", "--flash-out", dir.file("flash.bin")});
    ASSERT_TRUE(sim.ready());
    auto r = flashwell(sim, file);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("-- Update Error! --\nUpdate file not found, or corrupt\n"), std::string::npos) << r.out;
    // The trailing space ends the number, so this matches a count of exactly 0.
    EXPECT_NE(sim.control("status").find("pages=0 "), std::string::npos);
}

TEST(FlashwellEndToEnd, MissingDeviceIsReportedAfterTheWait)
{
    TempDir dir;
    std::string file = packed(dir, image(1024));
    // No device with pid 8002 appears, so flashwell waits for one and gives up.
    PedalSim sim(dir, {"--mode", "normal"}); // the pedal is there, but not in its bootloader
    ASSERT_TRUE(sim.ready());
    auto r = flashwell(sim, file);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.out.find("-- Update Error! --\nDevice not found\n"), std::string::npos) << r.out;
    // The run must last between 10 and 13 seconds.
    EXPECT_GE(r.took, 10s);
    EXPECT_LT(r.took, 13s);
}

TEST(FlashwellEndToEnd, WithoutACompleteCommandLineNothingRunsAndTheExitCodeIsOne)
{
    TempDir dir;
    // Each command line lacks --headless, -path or -id, or all of them.
    for (auto argv : std::vector<std::vector<std::string>>{
             {FLASHWELL},
             {FLASHWELL, "-path:/tmp/x.sfu", "-id:vid_2368&pid_8002"},
             {FLASHWELL, "--headless", "-path:/tmp/x.sfu"},
             {FLASHWELL, "--headless", "-id:vid_2368&pid_8002"},
         }) {
        // No display for the window either.
        auto r = e2e::run(
            argv, {"QZ_HID=sim:" + dir.file("none.sock"), "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, 10s);
        EXPECT_EQ(r.exitCode, 1) << argv.size();
        EXPECT_FALSE(r.err.empty()) << "says why";
        // The run must end within 2 seconds, with no wait for a device.
        EXPECT_LT(r.took, 2s);
    }
}
