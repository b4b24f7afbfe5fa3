/*
 * Runs runHeadlessUpdate end to end against the simulated pedal. The Headless fixture writes a
 * packed .sfu image to a scratch folder, builds the request from arguments as a shell passes them,
 * and captures the printed text in a stream. The tests check the messages and their order, the
 * flashed image, and the product id afterward. They also check which commands reached the bus when
 * the file is bad, the device is missing, or pages are never acknowledged.
 */
#include "flashwell/HeadlessUpdate.h"

#include "flashwell/tests/PedalRig.h"
#include "flashwell/tests/TestFiles.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

using namespace flashwell;
using namespace flashwell::testing;

namespace {

// Shortens headlessTiming so that failures end quickly: a 400 ms wait for the device, 20 ms
// between watch polls, a 200 ms transfer timeout and an 800 ms retry window.
FlowTiming shortTiming()
{
    FlowTiming t = headlessTiming();
    t.deviceWaitMs = 400;
    t.watchPeriodMs = 20;
    t.transferTimeoutMs = 200;
    t.retry = {800, 50};
    return t;
}

struct Headless {
    ScratchFolder dir;
    PedalRig rig;
    std::vector<std::uint8_t> image = patternImage(5000, 11);
    // The file is built from dir and image, which works only because both are declared above it
    // and are therefore set up first.
    std::string file = dir.write("fw.sfu", packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 4, 0}}, image));
    std::ostringstream out;

    RunOutcome run(const std::string& path, const std::string& identity = "vid_2368&pid_8002")
    {
        auto request = parseCommandLine(joinArguments({"flashwell", "--headless", "-path:" + path, "-id:" + identity}));
        return runHeadlessUpdate(rig.bus, request, out, shortTiming());
    }
};

} // namespace

TEST(HeadlessUpdate, WritesTheFileAndSwitchesTheDeviceBack)
{
    Headless h;
    h.rig.fault("late=30"); // each page takes a while: the progress shows
    EXPECT_EQ(h.run(h.file, "VID_2368&PID_8002"), RunOutcome::UpdateSucceeded);
    std::string text = h.out.str();
    auto at = [&](const char* s) { return text.find(s); };
    // Position 0 means the output must begin with the ready prompt.
    EXPECT_EQ(text.find("Update ready.\nPlease connect the device you wish to update.\n"), 0u) << text;
    EXPECT_NE(at("Updating Tuner Pedal\nPlease don't interrupt or unplug the device.\n"), std::string::npos) << text;
    EXPECT_LT(at("Updating Tuner Pedal"), at("Progress: ")) << text;
    EXPECT_LT(at("Progress: "), at("Update successful.")) << text;
    EXPECT_EQ(at("-- Update Error! --"), std::string::npos);
    EXPECT_EQ(h.rig.flash(), h.image);
    // After success the pedal reports 0x0003, not the 0x8002 it shows while in update mode.
    EXPECT_EQ(h.rig.productId(), 0x0003);
}

TEST(HeadlessUpdate, ReportsABadFileOrAMissingDevice)
{
    struct Case {
        const char* name;
        bool corruptFile;
        bool unplugged;
        const char* reason;
    } cases[] = {
        {"corrupt file", true, false, "Update file not found, or corrupt"},
        {"missing file", false, false, "Update file not found, or corrupt"},
        {"no device", false, true, "Device not found"},
    };
    for (const auto& c : cases) {
        Headless h;
        std::string path = h.file;
        // The corrupt case flips one byte at offset 100 of a fresh pack. The missing-file case
        // points at a path never written. The unplugged case keeps the good file, so only the
        // device is absent.
        if (c.corruptFile) {
            auto bytes = packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 4, 0}}, h.image);
            bytes[100] ^= 0xFF;
            path = h.dir.write("corrupt.sfu", bytes);
        } else if (!c.unplugged) {
            path = h.dir.path() + "/no such.sfu";
        }
        if (c.unplugged) {
            bool ok;
            h.rig.pedal->control("unplug", ok);
        }
        EXPECT_EQ(h.run(path), RunOutcome::UpdateFailed) << c.name;
        EXPECT_NE(h.out.str().find(std::string("-- Update Error! --\n") + c.reason + "\n"), std::string::npos)
            << c.name << ": " << h.out.str();
        // In every case no page-start command reaches the bus, so each of these failures is caught
        // before any page is written.
        EXPECT_TRUE(h.rig.bus->writtenCommands(device::BOOT_CMD_PAGE_START).empty()) << c.name;
    }
}

TEST(HeadlessUpdate, FailedUpdateLeavesTheDeviceInItsBootloader)
{
    Headless h;
    h.rig.fault("never-ack");
    EXPECT_EQ(h.run(h.file), RunOutcome::UpdateFailed);
    EXPECT_NE(h.out.str().find("Updating Tuner Pedal"), std::string::npos);
    EXPECT_NE(h.out.str().find("-- Update Error! --"), std::string::npos);
    EXPECT_EQ(h.out.str().find("Update successful."), std::string::npos);
    // When the update fails, no switch-mode command is sent, so the pedal keeps its update-mode
    // product id 0x8002.
    EXPECT_TRUE(h.rig.bus->writtenCommands(device::BOOT_CMD_SWITCH_MODE).empty());
    EXPECT_EQ(h.rig.productId(), 0x8002);
}

TEST(HeadlessUpdate, DeviceThatArrivesDuringTheWaitIsUpdated)
{
    // The caller starts the updater while the pedal is still re-enumerating
    // into its bootloader.
    Headless h;
    bool ok;
    h.rig.pedal->control("unplug", ok);
    // The plug comes after 150 ms, inside shortTiming's 400 ms device wait, so the run must find
    // the device that arrives late.
    std::thread plugLater([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        bool plugged;
        h.rig.pedal->control("plug", plugged);
    });
    RunOutcome outcome = h.run(h.file);
    plugLater.join();
    EXPECT_EQ(outcome, RunOutcome::UpdateSucceeded) << h.out.str();
    EXPECT_EQ(h.rig.flash(), h.image);
}
