// Tunedeck with its real backends sees the pedal come and go through the
// uevents of an emulated hidraw node: libudev's monitor, hidapi's
// enumeration, no polling of its own. Twenty runs, each must see both.
#include "tests/hidraw/HidrawBed.h"

#include <gtest/gtest.h>

using hidraw_test::HidrawBed;
using hidraw_test::occurrences;
using namespace std::chrono_literals;

namespace {

constexpr int kRuns = 20;
constexpr const char* kVersionsShown = "tunedeck: firmware Firmware Version: 2.1.05";
constexpr const char* kNotConnected = "tunedeck: firmware Device not connected";

} // namespace

TEST(TunedeckHotplugHidraw, SeesThePedalLeaveAndComeBackInEveryRun)
{
    // The kernel sends a device's remove uevent before its sysfs directory
    // goes; the lag holds that window open long enough that a reader who
    // enumerates on the uevent meets the device still listed.
    HidrawBed bed({"--remove-lag", "150"});
    ASSERT_TRUE(bed.ready()) << bed.log();
    for (int run = 1; run <= kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        e2e::TempDir dir;
        const std::string log = dir.file("tunedeck.out");
        e2e::Background tunedeck({TUNEDECK}, hidraw_test::windowEnvironment(bed, dir), log);
        ASSERT_TRUE(e2e::waitUntil([&] { return e2e::readText(log).find(kVersionsShown) != std::string::npos; }, 20s))
            << e2e::readText(log);

        const int before = occurrences(e2e::readText(log), kNotConnected);
        ASSERT_EQ(bed.control("unplug").exitCode, 0);
        const auto unplugged = std::chrono::steady_clock::now();
        ASSERT_TRUE(e2e::waitUntil([&] { return occurrences(e2e::readText(log), kNotConnected) > before; }, 5s))
            << e2e::readText(log);
        const auto took = std::chrono::steady_clock::now() - unplugged;
        EXPECT_LE(took, 1s) << "'Device not connected' came after "
                            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

        const int shownBefore = occurrences(e2e::readText(log), kVersionsShown);
        ASSERT_EQ(bed.control("plug").exitCode, 0);
        EXPECT_TRUE(e2e::waitUntil([&] { return occurrences(e2e::readText(log), kVersionsShown) > shownBefore; }, 5s))
            << e2e::readText(log);
        EXPECT_EQ(tunedeck.stop(5s), 0);
    }
    EXPECT_EQ(bed.findings(), "");
}
