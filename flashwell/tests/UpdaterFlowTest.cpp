/*
 * Tests `UpdaterFlow`, which shows lines, buttons, a progress bar and questions on a
 * `RecordingUpdaterView` while a worker watches and writes the pedal over the rig's bus. The
 * `Flow` fixture builds it with fast timings, a `ManualClock` for the command-line deadlines and a
 * wake callback that counts the worker's calls. Tests call `poll()` as the window's timer would,
 * and wait on the flow's events or on the view's lines. Covered are file loading and its errors,
 * the pedal coming and going, advice from comparing versions, interactive and command-line
 * updates, failures followed by a pause and a fresh read, closing mid-update, and one updater at a
 * time per pedal.
 */
#include "flashwell/UpdaterFlow.h"

#include "flashwell/UpdaterTexts.h"
#include "flashwell/tests/PedalRig.h"
#include "flashwell/tests/RecordingUpdaterView.h"
#include "flashwell/tests/TestFiles.h"
#include "sim/pedal/InProcessPedalHotplug.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>

using namespace flashwell;
using namespace flashwell::testing;
using Lines = std::vector<std::string>;

namespace {

const std::string kConnect = texts::kConnectDevice;

// Short periods so the worker looks every 10 ms and a failure pause ends after 300 ms. Transfers
// time out at 200 ms.
FlowTiming fastTiming()
{
    FlowTiming t;
    t.watchPeriodMs = 10;
    t.failurePauseMs = 300;
    t.transferTimeoutMs = 200;
    t.retry = {600, 30};
    return t;
}

// An update-mode pedal that reports the given firmware version, used to make the file newer, equal
// or older than the device.
sim::PedalOptions pedalWithFirmware(device::DeviceVersion v)
{
    sim::PedalOptions o = PedalRig::updateModeOptions();
    o.firmware = {v.major, v.minor, v.patch};
    return o;
}

// The flow against the in-process pedal (in its bootloader, firmware 2.1.05,
// hardware 1.2.03), driven as the window thread drives it.
struct Flow {
    // `flow` is built in the body, after every member it is handed exists. It is declared last, so
    // it is destroyed first, before the view, clock and rig it uses. Tests also reset it early to
    // act as a closing window.
    explicit Flow(sim::PedalOptions options = PedalRig::updateModeOptions(), FlowTiming timing = fastTiming())
        : rig(std::move(options))
    {
        flow = std::make_unique<UpdaterFlow>(rig.bus, view, timing, &clock, [this] { ++wakes; });
    }

    std::string writeFile(device::DeviceVersion version, const std::string& name = "fw.sfu")
    {
        // Packs the fixture's current `image`, so a test that replaces `image` must do so before
        // writing the file.
        return dir.write(name, packSfu({0x2368, 0x8002, "Tuner Pedal", version}, image));
    }

    // Polls as the 50 ms timer does, waking early when the worker changes
    // something, until `done` holds (false after five seconds).
    template <class Pred>
    bool pollUntil(Pred done)
    {
        // Real time bounds the wait even though the flow itself reads the manual clock.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (;;) {
            flow->poll();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > limit)
                return false;
            // Returns within 50 ms, or sooner when the worker signals a change.
            flow->waitForWorker(50);
        }
    }
    bool linesAre(const Lines& expected)
    {
        return pollUntil([&] { return view.lines() == expected; });
    }

    void plug(bool in)
    {
        bool ok = false;
        // `ok` reports whether the simulated pedal took the command.
        rig.pedal->control(in ? "plug" : "unplug", ok);
        ASSERT_TRUE(ok);
    }

    // Opens a file and waits until the device has been read.
    void openAndWaitForDevice(device::DeviceVersion fileVersion)
    {
        ASSERT_TRUE(flow->openFile(writeFile(fileVersion)));
        // Five lines means the device has been read: file version, device name, hardware, firmware
        // and advice, as in the test below.
        ASSERT_TRUE(pollUntil([&] { return view.lines().size() == 5; })) << view.lines().size();
    }

    ScratchFolder dir;
    PedalRig rig;
    RecordingUpdaterView view;
    ManualClock clock;
    // 3000 bytes: two whole pages and a 952-byte tail.
    std::vector<std::uint8_t> image = patternImage(3000, 5);
    std::atomic<int> wakes{0}; // the worker's calls to wake the poll
    std::unique_ptr<UpdaterFlow> flow;
};

// Longer than any test: only announced device changes find the device.
constexpr int kNoPeriodicLook = 600000;

} // namespace

TEST(UpdaterFlow, StartsAskingForAFile)
{
    Flow f;
    // The texts shown before any file, and the command-line texts once they are chosen.
    EXPECT_EQ(f.flow->initialLines(), (Lines{"Please locate your firmware upgrade", "and load the file."}));
    f.flow->useCommandLineTexts();
    EXPECT_EQ(f.view.lines(), (Lines{"Update ready.", kConnect}));
}

TEST(UpdaterFlow, FileWithoutDeviceThenTheDeviceArrives)
{
    Flow f;
    // Unplugged before the file opens, so the flow can only show the file's lines and ask for the
    // device.
    f.plug(false);
    ASSERT_TRUE(f.flow->openFile(f.writeFile({1, 4, 0})));
    // With no device, one poll is enough to show the file's lines.
    f.flow->poll();
    EXPECT_EQ(f.view.lines(), (Lines{"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal", kConnect}));
    EXPECT_FALSE(f.view.updateButtonOn);

    f.plug(true);
    // Wait for the worker to notice the pedal before polling, or the poll could still show three
    // lines.
    ASSERT_TRUE(f.flow->deviceChanged().waitFor(5000));
    f.flow->poll();
    EXPECT_EQ(f.view.lines(),
              (Lines{"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal", "Hardware version: 1.2.03",
                     "Firmware version: 2.1.05", "Are you sure you want to update this firmware?"}));
    EXPECT_TRUE(f.view.updateButtonOn);

    // And gone again: back to three lines.
    f.plug(false);
    // Removal is noticed only by the worker's 10 ms look, hence the polling wait.
    EXPECT_TRUE(f.linesAre({"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal", kConnect}));
}

TEST(UpdaterFlow, AnnouncedDeviceChangesAreLookedAtAndWakeThePoll)
{
    FlowTiming timing = fastTiming();
    // With periodic looks pushed beyond any test, only the hotplug notifications below can find
    // the pedal.
    timing.watchPeriodMs = kNoPeriodicLook;
    Flow f(PedalRig::updateModeOptions(), timing);
    f.plug(false);
    f.flow->useDeviceChangeEvents();
    sim::InProcessPedalHotplug hotplug(f.rig.pedal, [&] { f.flow->deviceNodesChanged(); });
    ASSERT_TRUE(f.flow->openFile(f.writeFile({1, 4, 0})));
    ASSERT_TRUE(f.linesAre({"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal", kConnect}));
    // Nothing new is waiting to be shown.
    EXPECT_FALSE(f.flow->pollHasWork()) << "all shown: the poll may sleep";

    const int wakes = f.wakes.load();
    f.plug(true);
    ASSERT_TRUE(f.flow->deviceChanged().waitFor(5000));
    // The wake follows the device's signal on the worker's thread.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // `deviceChanged` can fire before the worker calls the wake callback, so this waits for the
    // count to rise.
    while (f.wakes.load() == wakes && std::chrono::steady_clock::now() < limit)
        f.flow->waitForWorker(50);
    EXPECT_GT(f.wakes.load(), wakes) << "the worker wakes the poll";
    EXPECT_TRUE(f.flow->pollHasWork());
    // One poll takes in everything the worker gathered, after which nothing is left to show.
    f.flow->poll();
    EXPECT_EQ(f.view.lines().size(), 5u);
    EXPECT_FALSE(f.flow->pollHasWork());

    f.plug(false);
    EXPECT_TRUE(f.linesAre({"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal", kConnect}));
}

// A newer file, by any of major, minor or patch, is ready to update. An equal or older one asks
// first. A device major of 255 counts as no firmware whatever minor and patch are. Version lines
// show the patch with two digits: 1.2.3 reads "1.2.03".
TEST(UpdaterFlow, AdviceComparesTheDeviceWithTheFile)
{
    struct Case {
        device::DeviceVersion device, file;
        const char* firmwareLine;
        const char* advice;
    } cases[] = {
        {{1, 2, 3}, {1, 2, 3}, "Firmware version: 1.2.03", texts::kAreYouSure},
        {{1, 2, 3}, {1, 3, 0}, "Firmware version: 1.2.03", texts::kReadyToUpdate},
        {{1, 2, 3}, {1, 2, 4}, "Firmware version: 1.2.03", texts::kReadyToUpdate},
        {{1, 9, 9}, {2, 0, 0}, "Firmware version: 1.9.09", texts::kReadyToUpdate},
        {{2, 0, 0}, {1, 9, 9}, "Firmware version: 2.0.00", texts::kAreYouSure},
        {{255, 255, 255}, {1, 0, 0}, texts::kNoFirmware, texts::kReadyForEmptyDevice},
        {{255, 0, 0}, {1, 0, 0}, texts::kNoFirmware, texts::kReadyForEmptyDevice},
    };
    for (const auto& c : cases) {
        Flow f(pedalWithFirmware(c.device));
        f.openAndWaitForDevice(c.file);
        const Lines lines = f.view.lines();
        ASSERT_EQ(lines.size(), 5u);
        EXPECT_EQ(lines[3], c.firmwareLine) << lines[3];
        EXPECT_EQ(lines[4], c.advice) << c.firmwareLine;
    }
}

TEST(UpdaterFlow, UpdateOfAnOlderDeviceRunsWithProgressAndSucceeds)
{
    Flow f(pedalWithFirmware({1, 0, 0}));
    f.image = patternImage(6 * 1024, 9);
    // Slow acknowledgements keep the update running long enough for a poll to see the updating
    // state.
    f.rig.fault("late=20"); // every page acknowledgement takes a while
    f.openAndWaitForDevice({1, 4, 0});
    EXPECT_EQ(f.view.lines()[4], texts::kReadyToUpdate);

    f.flow->updatePressed();
    EXPECT_TRUE(f.view.questions.empty()) << "a newer file needs no confirmation";
    ASSERT_TRUE(f.flow->updateStarted().waitFor(5000));
    ASSERT_TRUE(f.pollUntil([&] { return f.flow->displayState() == UpdaterFlow::kUpdating; }));
    EXPECT_EQ(f.view.lines(), (Lines{"Updating Tuner Pedal", "Please don't interrupt or unplug the device."}));
    EXPECT_TRUE(f.view.progressBarShown);
    EXPECT_FALSE(f.view.buttonsShown);

    ASSERT_TRUE(f.linesAre({"Update successful."}));
    EXPECT_FALSE(f.view.progressBarShown);
    EXPECT_TRUE(f.view.buttonsShown);
    EXPECT_TRUE(f.view.updateButtonOn);
    EXPECT_TRUE(f.flow->result());
    // The flash stays empty while the flow lives; the pedal runs the new image only once the flow
    // is destroyed and has left the bootloader.
    EXPECT_EQ(f.rig.flash(), std::vector<std::uint8_t>()) << "the new image starts when the updater leaves";

    // The bar went up in block steps (a block is 48 of 6144 bytes, so no
    // step is larger than a few percent), then back to 0.
    const auto& p = f.view.progressValues;
    // The last value is the reset to 0, so the loop below stops before it and checks only the
    // values seen during the update.
    ASSERT_GE(p.size(), 4u);
    EXPECT_EQ(p.back(), 0);
    int largestStep = 0, steps = 0;
    for (std::size_t i = 1; i + 1 < p.size(); ++i) {
        ASSERT_GT(p[i], p[i - 1]) << "progress only grows during the update";
        largestStep = std::max(largestStep, p[i] - p[i - 1]);
        ++steps;
    }
    EXPECT_GE(steps, 2);
    // 48 of 6144 bytes is under 1% a block, but polls sample the progress, so several blocks can
    // pass between two values; 40 bounds such a jump.
    EXPECT_LE(largestStep, 40);

    f.flow.reset();
    EXPECT_EQ(f.rig.flash(), f.image);
    EXPECT_EQ(f.rig.productId(), sim::kPedalNormalProduct);
}

TEST(UpdaterFlow, SameOrNewerDeviceAsksFirst)
{
    for (bool yes : {false, true}) {
        // The device's 2.1.05 is newer than the file's 1.4.0, which makes the flow ask.
        Flow f; // device 2.1.05, file 1.4.0
        f.openAndWaitForDevice({1, 4, 0});
        f.view.answers = {yes};
        f.view.updateButtonOn = false; // as the pressed on/off button might have it
        f.flow->updatePressed();
        EXPECT_EQ(f.view.questions, (std::vector<std::string>{texts::kAreYouSure}));
        if (!yes) {
            EXPECT_TRUE(f.view.updateButtonOn) << "the button goes back to the device's state";
            // Declining leaves the worker watching, starts no update and sends no page.
            EXPECT_EQ(f.flow->workerState(), UpdaterFlow::kWatch);
            EXPECT_FALSE(f.flow->updateStarted().waitFor(200));
            EXPECT_TRUE(f.rig.bus->writtenCommands(device::BOOT_CMD_PAGE_START).empty());
            continue;
        }
        ASSERT_TRUE(f.linesAre({"Update successful."}));
        f.flow.reset();
        EXPECT_EQ(f.rig.flash(), f.image);
    }
}

TEST(UpdaterFlow, UpdateNeedsAFileAndADevice)
{
    {
        Flow f; // device there, no file
        f.flow->updatePressed();
        // No file: pressing update turns the button off and leaves the worker idle.
        EXPECT_FALSE(f.view.updateButtonOn);
        EXPECT_EQ(f.flow->workerState(), UpdaterFlow::kIdle);
    }
    {
        Flow f;
        // No device: pressing update turns the button off, starts nothing and asks nothing.
        f.plug(false);
        ASSERT_TRUE(f.flow->openFile(f.writeFile({1, 4, 0})));
        f.flow->updatePressed();
        EXPECT_FALSE(f.view.updateButtonOn);
        EXPECT_FALSE(f.flow->updateStarted().waitFor(100));
        EXPECT_TRUE(f.view.questions.empty());
    }
}

TEST(UpdaterFlow, FileThatDoesNotLoadChangesNothing)
{
    Flow f;
    f.openAndWaitForDevice({1, 4, 0});
    const Lines before = f.view.lines();
    auto bad = packSfu({0x2368, 0x8002, "Other", {9, 9, 9}}, f.image);
    // Offset 60 lies in the image, past the 56-byte header, so only the file checksum goes wrong.
    bad[60] ^= 1;
    f.view.chosenFile = f.dir.write("bad.sfu", bad);
    f.flow->openPressed();
    f.flow->poll();
    EXPECT_EQ(f.view.lines(), before);
    // The file that was loaded before stays the flow's file.
    EXPECT_EQ(f.flow->file()->version(), (device::DeviceVersion{1, 4, 0}));
    ASSERT_EQ(f.view.reports.size(), 1u) << "the user is told";

    f.view.chosenFile.reset(); // cancelled
    f.flow->openPressed();
    f.flow->poll();
    EXPECT_EQ(f.view.lines(), before);
    EXPECT_EQ(f.view.reports.size(), 1u) << "a cancelled dialog is no error";

    f.view.chosenFile = f.writeFile({3, 0, 1}, "newer.sfu");
    f.flow->openPressed();
    f.flow->poll();
    EXPECT_EQ(f.view.lines()[0], "Firmware update ready (Version: 3.0.01)");
    EXPECT_EQ(f.view.lines()[4], texts::kReadyToUpdate);
}

TEST(UpdaterFlow, AFileFromTheDesktopThatCannotBeTakenIsReportedWithItsReason)
{
    Flow f;
    f.openAndWaitForDevice({1, 4, 0});
    const Lines before = f.view.lines();
    auto badChecksum = packSfu({0x2368, 0x8002, "Other", {9, 9, 9}}, f.image);
    badChecksum[60] ^= 1;
    // 100 bytes of 'x' fail the magic check before anything else is read.
    const std::string notFirmware = f.dir.write("notes.sfu", std::vector<std::uint8_t>(100, 'x'));
    const std::string checksum = f.dir.write("bad.sfu", badChecksum);
    const std::string missing = f.dir.path() + "/gone.sfu";
    const std::string folder = f.dir.path() + "/a folder.sfu";
    // A folder named like a file exists but cannot be opened as one.
    std::filesystem::create_directory(folder);
    struct Case {
        std::string path;
        const char* reason;
    } cases[] = {
        {notFirmware, "not a firmware file (wrong magic)"},
        {checksum, "file checksum does not match"},
        {missing, "there is no such file"},
        {folder, "cannot be opened"},
    };
    for (const auto& c : cases) {
        f.view.reports.clear();
        f.flow->openChosenFile(c.path);
        f.flow->poll();
        ASSERT_EQ(f.view.reports.size(), 1u) << c.path;
        // Every failed case is reported in one message: the quoted path, the reason and a closing
        // full stop.
        EXPECT_EQ(f.view.reports[0], "The file \"" + c.path + "\" was not opened:\n" + c.reason + ".");
        EXPECT_EQ(f.view.lines(), before) << c.path << ": nothing changed";
        EXPECT_EQ(f.flow->file()->version(), (device::DeviceVersion{1, 4, 0})) << c.path;
    }

    // A good one is taken as the open button takes it.
    f.view.reports.clear();
    f.flow->openChosenFile(f.writeFile({3, 0, 1}, "newer.sfu"));
    f.flow->poll();
    EXPECT_TRUE(f.view.reports.empty());
    EXPECT_EQ(f.view.lines()[0], "Firmware update ready (Version: 3.0.01)");
    EXPECT_EQ(f.view.lines()[4], texts::kReadyToUpdate);
}

TEST(UpdaterFlow, FailedUpdateShowsTheErrorThenReadsTheDeviceAgain)
{
    Flow f(pedalWithFirmware({1, 0, 0}));
    f.openAndWaitForDevice({1, 4, 0});
    const Lines ready = f.view.lines();
    // From here on no page is ever acknowledged, so the update fails at its first page.
    f.rig.fault("never-ack");
    f.flow->updatePressed();
    ASSERT_TRUE(f.linesAre({"-- Update Error! --"}));
    EXPECT_FALSE(f.flow->result());
    EXPECT_TRUE(f.view.buttonsShown);
    // After the pause the device is looked for and read afresh.
    ASSERT_TRUE(f.linesAre(ready));
    EXPECT_TRUE(f.view.updateButtonOn);

    // A half-written image is never started.
    f.flow.reset();
    // The update failed, so no mode switch was sent and the pedal stays in its bootloader.
    EXPECT_TRUE(f.rig.bus->writtenCommands(device::BOOT_CMD_SWITCH_MODE).empty());
    EXPECT_EQ(f.rig.productId(), sim::kPedalUpdateProduct);
}

TEST(UpdaterFlow, CommandLineUpdateSucceedsAndCloses)
{
    Flow f;
    std::atomic<bool> exitFlag{false};
    f.flow->useCommandLineTexts();
    // The flow writes the result into this flag, which starts false so that true proves it was
    // written.
    f.flow->setResultTarget(&exitFlag);
    f.flow->startFromCommandLine(f.writeFile({1, 4, 0}), "vid_2368&pid_8002");
    ASSERT_TRUE(f.pollUntil([&] { return f.view.closeRequests > 0; }));
    EXPECT_TRUE(exitFlag.load());
    EXPECT_TRUE(f.view.questions.empty()) << "a command-line update never asks";
    EXPECT_EQ(f.view.messages.front(), (Lines{"Update ready.", kConnect}));
    EXPECT_EQ(f.view.messages.back(), (Lines{"Update successful."}));
    EXPECT_NE(std::find(f.view.messages.begin(), f.view.messages.end(),
                        Lines{"Updating Tuner Pedal", "Please don't interrupt or unplug the device."}),
              f.view.messages.end());
    // An extra poll after the close request must not ask to close again.
    f.flow->poll();
    EXPECT_EQ(f.view.closeRequests, 1) << "closed once";
    f.flow.reset();
    EXPECT_EQ(f.rig.flash(), f.image);
    EXPECT_EQ(f.rig.productId(), sim::kPedalNormalProduct);
}

TEST(UpdaterFlow, CommandLineUpdateThatEndsDuringAPollStillShowsItsResultBeforeClosing)
{
    // The write ends while a poll is showing the progress; that poll must
    // not close the program before the result line has been shown.
    Flow f;
    bool held = false;
    // The first progress report holds the window's poll until the worker has finished, so the
    // write ends while that poll is running. `held` makes only the first report wait.
    f.view.onProgress = [&](int) {
        if (held)
            return;
        held = true;
        EXPECT_TRUE(f.flow->updateDone().waitFor(5000)); // the worker has finished
    };
    f.flow->useCommandLineTexts();
    f.flow->startFromCommandLine(f.writeFile({1, 4, 0}), "vid_2368&pid_8002");
    ASSERT_TRUE(f.pollUntil([&] { return f.view.closeRequests > 0; }));
    ASSERT_TRUE(held);
    EXPECT_EQ(f.view.messages.back(), (Lines{"Update successful."}));
}

TEST(UpdaterFlow, CommandLineWaitsTenSecondsForTheDeviceThenClosesTwoSecondsLater)
{
    Flow f;
    f.plug(false);
    f.flow->useCommandLineTexts();
    f.flow->startFromCommandLine(f.writeFile({1, 4, 0}), "vid_2368&pid_8002");
    f.flow->poll();
    // The command-line wait for the device ends at 10000 ms on the manual clock. At 9999 it is
    // still waiting.
    f.clock.advance(9999);
    f.flow->poll();
    EXPECT_EQ(f.view.lines(), (Lines{"Update ready.", kConnect}));

    f.clock.advance(1);
    f.flow->poll();
    EXPECT_EQ(f.view.lines(), (Lines{"-- Update Error! --", "Device not found"}));
    // The close comes exactly 2000 ms after the error: 1999 is not enough.
    f.clock.advance(1999);
    f.flow->poll();
    EXPECT_EQ(f.view.closeRequests, 0);
    f.clock.advance(1);
    f.flow->poll();
    EXPECT_EQ(f.view.closeRequests, 1);
    EXPECT_TRUE(f.rig.bus->written().empty()) << "nothing was sent";
}

TEST(UpdaterFlow, CommandLineDeviceArrivingDuringTheWaitIsUpdated)
{
    Flow f;
    f.plug(false);
    f.flow->useCommandLineTexts();
    f.flow->startFromCommandLine(f.writeFile({1, 4, 0}), "vid_2368&pid_8002");
    f.flow->poll();
    // The pedal arrives 1000 ms before the wait would have ended.
    f.clock.advance(9000);
    f.plug(true);
    ASSERT_TRUE(f.pollUntil([&] { return f.view.closeRequests > 0; }));
    EXPECT_TRUE(f.flow->result());
}

TEST(UpdaterFlow, CommandLineFileThatDoesNotLoad)
{
    Flow f;
    f.flow->useCommandLineTexts();
    auto bytes = packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 4, 0}}, f.image);
    // Offset 100 lies in the image, so the checksum fails and the load is refused.
    bytes[100] ^= 0xFF;
    f.flow->startFromCommandLine(f.dir.write("corrupt.sfu", bytes), "vid_2368&pid_8002");
    ASSERT_TRUE(f.linesAre({"-- Update Error! --", "Update file not found, or corrupt"}));
    EXPECT_EQ(f.view.closeRequests, 0);
    f.clock.advance(2000);
    f.flow->poll();
    EXPECT_EQ(f.view.closeRequests, 1);
    // Nothing is written to a pedal for a file that did not load.
    EXPECT_TRUE(f.rig.bus->writtenCommands(device::BOOT_CMD_PAGE_START).empty());
}

TEST(UpdaterFlow, CommandLineDeviceThatVanishesForGoodFails)
{
    Flow f;
    f.image = patternImage(4 * 1024, 3);
    // 4096 bytes are four pages; the pedal is made to vanish during the write.
    f.rig.fault("vanish-after-page=1");
    // It starts true, so false proves the flow wrote a failure into it.
    std::atomic<bool> exitFlag{true};
    f.flow->useCommandLineTexts();
    f.flow->setResultTarget(&exitFlag);
    f.flow->startFromCommandLine(f.writeFile({1, 4, 0}), "vid_2368&pid_8002");
    ASSERT_TRUE(f.pollUntil([&] { return f.view.closeRequests > 0; }));
    EXPECT_FALSE(exitFlag.load());
    EXPECT_EQ(f.view.lines(), (Lines{"-- Update Error! --"}));
}

TEST(UpdaterFlow, OpenButtonEndsTheCommandLineMode)
{
    Flow f;
    f.plug(false);
    f.flow->useCommandLineTexts();
    f.flow->startFromCommandLine(f.writeFile({1, 4, 0}), "vid_2368&pid_8002");
    // The dialog is cancelled, yet pressing open ends the command-line mode on its own.
    f.flow->openPressed(); // cancelled dialog
    EXPECT_FALSE(f.flow->autoClose());
    // 20 s is well past the 10 s wait, and yet no error or close follows.
    f.clock.advance(20000);
    f.flow->poll();
    EXPECT_EQ(f.view.lines(), (Lines{"Update ready.", kConnect})) << "no command-line error any more";
    EXPECT_EQ(f.view.closeRequests, 0);
}

TEST(UpdaterFlow, ClosingDuringAnUpdateStopsTheWriteAndLeavesTheBootloader)
{
    Flow f(pedalWithFirmware({1, 0, 0}));
    // 64 KiB are 64 pages, and slow acknowledgements keep the write far from done when the flow is
    // destroyed.
    f.image = patternImage(64 * 1024, 4);
    f.rig.fault("late=30");
    f.openAndWaitForDevice({1, 4, 0});
    f.flow->updatePressed();
    ASSERT_TRUE(f.flow->updateStarted().waitFor(5000));
    ASSERT_TRUE(f.pollUntil([&] { return f.flow->progress() > 0; }));
    f.flow.reset(); // as the window goes
    EXPECT_TRUE(f.rig.bus->writtenCommands(device::BOOT_CMD_SWITCH_MODE).empty());
    EXPECT_LT(f.rig.stats().pagesWritten, 64u) << "the write was cut short";
    EXPECT_EQ(f.rig.productId(), sim::kPedalUpdateProduct);
}

TEST(UpdaterFlow, OnlyOneUpdaterTalksToThePedalAtATime)
{
    // A window that watches the pedal holds it; a second updater on the same
    // pedal, started from the command line, says so and ends with failure.
    Flow window;
    window.openAndWaitForDevice({1, 4, 0});
    RecordingUpdaterView secondView;
    ManualClock secondClock;
    // A second flow with its own view and clock on the same bus; it has no wake callback, so the
    // loop below polls it.
    UpdaterFlow second(window.rig.bus, secondView, fastTiming(), &secondClock);
    // It starts true, so false proves the second flow wrote a failure.
    std::atomic<bool> updated{true};
    second.setResultTarget(&updated);
    second.useCommandLineTexts();
    second.startFromCommandLine(window.writeFile({1, 4, 0}, "second.sfu"), "vid_2368&pid_8002");
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (secondView.lines() != Lines{texts::kUpdateError, texts::kDeviceInUse} &&
           std::chrono::steady_clock::now() < limit) {
        second.poll();
        second.waitForWorker(50);
    }
    EXPECT_EQ(secondView.lines(), (Lines{texts::kUpdateError, texts::kDeviceInUse}));
    secondClock.advance(2000);
    second.poll();
    EXPECT_EQ(secondView.closeRequests, 1);
    EXPECT_FALSE(second.result());
    EXPECT_FALSE(second.present()) << "it never opened the device";
}

TEST(UpdaterFlow, AWindowWaitsForThePedalWhileAnotherUpdaterHasIt)
{
    // Whether or not device changes are announced: no event tells when the
    // other updater lets go, so a waiting updater looks each period.
    for (const bool announced : {false, true}) {
        SCOPED_TRACE(announced ? "device changes announced" : "looking each period");
        Flow first;
        first.openAndWaitForDevice({1, 4, 0});
        RecordingUpdaterView secondView;
        // No clock is given to this flow; it runs no command-line deadline.
        auto second = std::make_unique<UpdaterFlow>(first.rig.bus, secondView, fastTiming(), nullptr);
        if (announced)
            second->useDeviceChangeEvents(); // and none comes
        ASSERT_TRUE(second->openFile(first.writeFile({1, 4, 0}, "second.sfu")));
        const auto pollSecondUntil = [&](const auto& done) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done() && std::chrono::steady_clock::now() < limit) {
                second->poll();
                second->waitForWorker(50);
            }
            return done();
        };
        EXPECT_TRUE(pollSecondUntil([&] {
            return secondView.lines() == Lines{texts::kDeviceInUse, texts::kWaitingForDevice};
        }));
        EXPECT_FALSE(secondView.updateButtonOn);
        // The first one goes, sending the pedal back to its firmware: the
        // second takes the pedal over and looks for it in its bootloader.
        first.flow.reset();
        EXPECT_TRUE(pollSecondUntil([&] {
            return secondView.lines() ==
                   Lines{"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal", kConnect};
        })) << secondView.lines().front();
    }
}
