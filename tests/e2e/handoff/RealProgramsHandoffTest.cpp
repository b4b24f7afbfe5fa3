// The firmware story with the real programs only: tunedeck on a private X
// server, clicked with real X input (xdotool), pedal-sim with old firmware,
// update-server offering the new one, and the flashwell that tunedeck starts.
// What tunedeck shows is read from the lines it prints with
// TUNEDECK_ANNOUNCE=1.
#include "online/FirmwareHandoff.h"
#include "online/ServiceSettings.h"
#include "online/StoredCredentials.h"
#include "platform/settings/SettingsStore.h"
#include "tests/e2e/common/ChildProcess.h"
#include "tests/e2e/common/PrivateDisplay.h"
#include "tests/e2e/handoff/FirmwareStoryWorld.h"
#include "tunedeck/TunedeckProgram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

using e2e::readText;

using namespace std::chrono_literals;

// Where a user clicks on Tunedeck's page, in window coordinates: the tick
// box of the first row of the update list and the Apply button.
constexpr int kFirstTickBoxX = 34, kFirstTickBoxY = 242;
constexpr int kApplyX = 111, kApplyY = 379;

std::string trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    return s;
}

class RealProgramsHandoff : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& pedalFaults = {})
    {
        xdotool = e2e::findOnPath("xdotool");
        ASSERT_FALSE(xdotool.empty()) << "xdotool is not installed (./run installs it)";
        display = std::make_unique<e2e::PrivateDisplay>(dir);
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start: " << readText(dir.file("xvfb.log"));

        world = std::make_unique<handoff::FirmwareStoryWorld>(dir, pedalFaults);
        ASSERT_TRUE(world->ready()) << world->problem();
        {
            platform::SettingsStore settings(dir.file("registry.reg"));
            ASSERT_TRUE(settings.setString(online::kUpdaterKey, "path", FLASHWELL));
            ASSERT_TRUE(settings.setString(online::kProgramKey, online::kUpdateServerValue, world->serverAddress()));
        }

        // Tunedeck writes the firmware file into its data folder.
        const std::vector<std::string> env{"QZ_HID=sim:" + world->pedal().socket(),
                                           "QZ_REGISTRY=" + dir.file("registry.reg"),
                                           "XDG_DATA_HOME=" + dir.path(),
                                           "XDG_CONFIG_HOME=" + dir.path(),
                                           "DISPLAY=" + display->name(),
                                           "QT_QPA_PLATFORM=xcb",
                                           "QT_SCALE_FACTOR=1",
                                           "TUNEDECK_ANNOUNCE=1"};
        tunedeck = std::make_unique<e2e::Background>(
            std::vector<std::string>{"/bin/sh", "-c",
                                     "cd '" + dir.path() + "' && exec '" + TUNEDECK + "' >'" + log() + "' 2>&1"},
            env);
        ASSERT_TRUE(said("tunedeck: firmware Firmware Version: 1.2.00", 20s));
        ASSERT_TRUE(said("tunedeck: updates 1", 20s));
        window = windowNamed(tunedeck::kWindowTitle);
        ASSERT_FALSE(window.empty()) << "no window titled " << tunedeck::kWindowTitle;
    }

    std::string log() const { return dir.file("tunedeck.out"); }
    std::string output() const { return readText(log()); }

    // Waits until tunedeck has printed `line`.
    bool said(const std::string& line, std::chrono::milliseconds limit) const
    {
        if (e2e::waitUntil([&] { return output().find(line + "\n") != std::string::npos; }, limit))
            return true;
        ADD_FAILURE() << "tunedeck did not say \"" << line << "\"; it said:\n" << output();
        return false;
    }

    // The X window id of tunedeck's visible window titled `title`.
    std::string windowNamed(const std::string& title) const
    {
        const auto r = e2e::run({xdotool, "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"},
                                {"DISPLAY=" + display->name()}, 15s);
        const std::string id = trimmed(r.out);
        return id.substr(0, id.find('\n'));
    }

    void xdo(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{xdotool};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const auto r = e2e::run(argv, {"DISPLAY=" + display->name()}, 10s);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }

    void clickAt(int x, int y) const
    {
        xdo({"mousemove", "--window", window, "--sync", std::to_string(x), std::to_string(y), "click", "1"});
    }

    // Ticks the firmware row and presses Apply, as a user does.
    void applyTheFirmware() const
    {
        clickAt(kFirstTickBoxX, kFirstTickBoxY);
        clickAt(kApplyX, kApplyY);
    }

    // Tunedeck's temporary firmware file, in its data folder.
    std::string firmwareFile() const { return dir.path() + "/quorvane-zorada/" + online::kFirmwareFileName; }

    e2e::TempDir dir;
    std::string xdotool;
    std::unique_ptr<e2e::PrivateDisplay> display;
    std::unique_ptr<handoff::FirmwareStoryWorld> world;
    std::unique_ptr<e2e::Background> tunedeck;
    std::string window;
};

std::string statusLine(const char* text)
{
    return std::string("tunedeck: status ") + text;
}

TEST_F(RealProgramsHandoff, TunedeckStartsFlashwellWhichFlashesThePedalAndTunedeckShowsTheNewVersion)
{
    start();
    applyTheFirmware();
    // The window keeps serving while the updater runs: it says so.
    ASSERT_TRUE(said(statusLine(online::firmware_messages::kUpdaterRunning), 10s));
    ASSERT_TRUE(said(statusLine(online::firmware_messages::kUpdateSucceeded), 60s));
    EXPECT_TRUE(said("tunedeck: firmware Firmware Version: 2.0.00", 15s));

    EXPECT_EQ(output().find("tunedeck: error"), std::string::npos) << output();
    EXPECT_FALSE(std::filesystem::exists(firmwareFile())) << "Tunedeck deleted its file";
    EXPECT_TRUE(dir.read("flash.bin") == world->image()) << "the pedal holds the catalog's image byte for byte";
    EXPECT_NE(world->pedal().control("status").find("vid_2368&pid_0003"), std::string::npos) << "back in normal mode";
    EXPECT_TRUE(tunedeck->running());
}

TEST_F(RealProgramsHandoff, APedalThatVanishesForGoodEndsInFlashwellsErrorAndTunedeckSaysSo)
{
    // The pedal disappears after its third page in update mode and never
    // comes back; Flashwell retries for 15 seconds, then exits with 1.
    start({"vanish-after-page=2"});
    applyTheFirmware();
    ASSERT_TRUE(said(statusLine(online::firmware_messages::kUpdaterRunning), 10s));
    ASSERT_TRUE(said(std::string("tunedeck: error ") + online::firmware_messages::kUpdaterFailed, 45s));
    // The error box waits for its answer; the user presses Enter on it.
    const std::string box = windowNamed(std::string(tunedeck::kProgramName) + " Error");
    ASSERT_FALSE(box.empty()) << "no error box";
    xdo({"windowfocus", "--sync", box});
    xdo({"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(said(statusLine(online::firmware_messages::kUpdateFailed), 10s));
    EXPECT_FALSE(std::filesystem::exists(firmwareFile()));
    EXPECT_TRUE(tunedeck->running()) << "nothing hangs and nothing ends Tunedeck";
}

// Tunedeck closed while Flashwell writes the pedal: Flashwell finishes the
// update and, Tunedeck being gone, removes the temporary file itself.
TEST_F(RealProgramsHandoff, TunedeckClosedWhileFlashwellRunsLeavesNoFirmwareFileBehind)
{
    start();
    // From now on every reply of the pedal comes late: the update lasts
    // some seconds.
    ASSERT_NE(world->pedal().control("fault late=250").find("fault armed"), std::string::npos);
    applyTheFirmware();
    ASSERT_TRUE(said(statusLine(online::firmware_messages::kUpdaterRunning), 10s));
    ASSERT_TRUE(std::filesystem::exists(firmwareFile())) << "the file handed to Flashwell";
    EXPECT_EQ(tunedeck->stop(10s), 0) << output();
    ASSERT_TRUE(std::filesystem::exists(firmwareFile())) << "Flashwell still runs with it";

    EXPECT_TRUE(e2e::waitUntil([&] { return !std::filesystem::exists(firmwareFile()); }, 60s))
        << "the file is still there";
    EXPECT_TRUE(dir.read("flash.bin") == world->image()) << "the update ran to its end";
    EXPECT_NE(world->pedal().control("status").find("vid_2368&pid_0003"), std::string::npos) << "back in normal mode";
}

} // namespace
