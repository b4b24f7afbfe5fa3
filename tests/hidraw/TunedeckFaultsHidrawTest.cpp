// Tunedeck with its real backends and a pedal that stops answering, or whose
// GET_REPORT or write stays in the kernel for five seconds, as a stalled USB
// device's does: the window keeps being served and a close (SIGTERM, which
// becomes the window's close request) ends the program within a second.
#include "online/ServiceSettings.h"
#include "online/StoredCredentials.h"
#include "platform/settings/SettingsStore.h"
#include "tests/hidraw/HidrawBed.h"

#include <gtest/gtest.h>

#include <cstdlib>

using hidraw_test::HidrawBed;
using namespace std::chrono_literals;

namespace {

// A hang detector, not a benchmark: a window thread that waited on the pedal
// would show seconds here.
constexpr long kLongestStallMs = 1000;
// The programs under test are built like this test: under ThreadSanitizer
// everything runs several times slower, and so may the close.
#if defined(__SANITIZE_THREAD__)
constexpr auto kCloseLimit = 3000ms;
#else
constexpr auto kCloseLimit = 1000ms;
#endif

struct PedalFault {
    const char* name;
    std::vector<std::string> options;
    // The emulator's line once the pedal is stuck, or empty when Tunedeck's
    // own "Reading the pedal" says so.
    const char* stuck;
};

// The longest window-thread stall the program printed at its close, or -1.
long longestStall(const std::string& output)
{
    const std::string key = "window-thread stall: longest ";
    const auto at = output.rfind(key);
    return at == std::string::npos ? -1 : std::atol(output.c_str() + at + key.size());
}

class TunedeckFaultsHidraw : public ::testing::TestWithParam<PedalFault> {};

} // namespace

TEST_P(TunedeckFaultsHidraw, TheWindowIsServedAndACloseEndsItWithinASecond)
{
    const PedalFault& fault = GetParam();
    HidrawBed bed(fault.options);
    ASSERT_TRUE(bed.ready()) << bed.log();
    e2e::TempDir dir;
    {
        // An update server that is not there: only the pedal is slow.
        platform::SettingsStore settings(dir.file("registry.reg"));
        ASSERT_TRUE(settings.setString(online::kProgramKey, online::kUpdateServerValue, "127.0.0.1:1"));
    }
    auto env = hidraw_test::windowEnvironment(bed, dir);
    env.push_back("QZ_STALL_PROBE=1");
    const std::string log = dir.file("tunedeck.out");
    e2e::Background tunedeck({TUNEDECK}, env, log);
    ASSERT_TRUE(e2e::waitUntil([&] { return e2e::readText(log).find("Reading the pedal") != std::string::npos; }, 20s))
        << e2e::readText(log);
    if (*fault.stuck) {
        ASSERT_TRUE(bed.waitForLog(fault.stuck)) << bed.log();
    }

    const auto closed = std::chrono::steady_clock::now();
    EXPECT_EQ(tunedeck.stop(10s), 0) << e2e::readText(log);
    const auto took = std::chrono::steady_clock::now() - closed;
    EXPECT_LT(took, kCloseLimit) << "the close took "
                                 << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";

    const long stall = longestStall(e2e::readText(log));
    ASSERT_GE(stall, 0) << "no stall line: " << e2e::readText(log);
    EXPECT_LT(stall, kLongestStallMs) << e2e::readText(log);
    EXPECT_EQ(bed.findings(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TunedeckFaultsHidraw,
    ::testing::Values(PedalFault{"silent", {"--fault", "silent"}, ""},
                      PedalFault{"stalled_get_report", {"--stall-get-report", "5000"}, "stalling GET_REPORT"},
                      PedalFault{"stalled_write", {"--stall-write", "5000"}, "stalling a write"}),
    [](const auto& info) { return std::string(info.param.name); });
