// Flashwell's window, driven by real mouse events at the controls' places,
// against the in-process simulated pedal. Run at scale 1 and again with
// QT_SCALE_FACTOR=2. With FLASHWELL_SCREENSHOTS=FOLDER the tests that show a
// notable state write it there as a PNG.
#include "assets/skins/Skins.h"
#include "flashwell/FlashwellEditor.h"
#include "flashwell/UpdaterStartup.h"
#include "flashwell/UpdaterTexts.h"
#include "flashwell/tests/PedalRig.h"
#include "flashwell/tests/RecordingUpdaterView.h"
#include "flashwell/tests/TestFiles.h"
#include "framework/BuiltInSkinLoader.h"
#include "framework/CWin32Panel.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/hid/HidBus.h"
#include "platform/settings/SettingsStore.h"
#include "sim/pedal/InProcessPedalHotplug.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCToolkit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace flashwell;
using flashwell::testing::ManualClock;
using flashwell::testing::PedalRig;
using flashwell::testing::ScratchFolder;
using Lines = std::vector<std::string>;
using toolkit::CCRect;

// Longer than any test: only device-change events find the device.
constexpr int kNoPeriodicLook = 600000;

// Midpoint in page coordinates, using integer division. For example, the update button {364, 108,
// 454, 134} gives (409, 121), the point the hidden-button check samples.
QPoint centre(const CCRect& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Update-mode options with only the reported firmware version replaced; the no-firmware test
// passes 255 as its first part.
sim::PedalOptions bootloaderWithFirmware(sim::PedalVersion firmware)
{
    sim::PedalOptions o = PedalRig::updateModeOptions();
    o.firmware = firmware;
    return o;
}

// Each test builds its own window through open(). The lambdas handed to the editor read this
// fixture's members, so the fixture outlives the panel.
class UpdaterWindowTest : public ::testing::Test {
protected:
    // The toolkit starts with the fixture's skins and painter before any panel exists. Settings
    // live in the temporary folder, so each test begins with an empty store.
    void SetUp() override
    {
        toolkit::ToolkitStart({&skins, &painter});
        toolkit::SetToolkitText(0, "Flashwell");
        settings = std::make_unique<platform::SettingsStore>(dir.filePath("registry.reg").toStdString());
    }
    // The panel goes first, while the toolkit still runs. Flushing deferred deletes destroys the
    // Qt objects queued by deleteLater before ToolkitStop.
    void TearDown() override
    {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        toolkit::ToolkitStop();
    }

    // Builds the simulated pedal, a panel whose factory records the editor, a simulated hotplug
    // source and a quit flag. It then waits until the window is on screen before taking the page.
    void open(sim::PedalOptions pedal = PedalRig::updateModeOptions())
    {
        rig = std::make_unique<PedalRig>(std::move(pedal));
        FlashwellOptions options;
        options.bus = rig->bus;
        // Device changes are announced, as in the program: the worker looks
        // for the device on those, and this period never ends a pause here.
        options.timing.watchPeriodMs = kNoPeriodicLook;
        // Short pause and timeout values keep a failed transfer and the later re-read within the
        // waits used below.
        options.timing.failurePauseMs = 400;
        options.timing.transferTimeoutMs = 200;
        options.timing.retry = {600, 30};
        options.clock = &clock;
        // Open gets chosenFile, which openFileWithTheButton sets, unless a test asks for the
        // desktop dialog.
        options.chooseFile = [this] {
            if (realDialog)
                return platform::gui::ChooseFileToOpen({"Open File", "sfu", "sfu"});
            return chosenFile;
        };
        options.openUrl = [this](const std::string& url) { opened.push_back(url); };
        panel = std::make_unique<framework::CWin32Panel>(
            *settings, framework::ProgramWindow{kSettingsKey, kWindowTitle, kWindowClass},
            [this, options](framework::CAudioEffect& effect) {
                auto made = std::make_unique<FlashwellEditor>(effect, *settings, options);
                editor = made.get();
                return made;
            });
        // The panel starts this simulated hotplug source, so plug() announces device changes the
        // way the program hears them.
        panel->setHotplugStarter([this](platform::HotplugCallback changed) {
            return std::make_unique<sim::InProcessPedalHotplug>(rig->pedal, std::move(changed));
        });
        panel->setQuit([this](int) { quit = true; });
        host = panel->createMainWindow();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface()->window()));
        page = editor->page();
        ASSERT_NE(page, nullptr);
    }

    // Mouse events go to this surface in page coordinates, the same ones the controls' rects use.
    platform::gui::SurfaceWindow* surface() const { return host->Surface(); }
    void click(QPoint at)
    {
        QTest::mousePress(surface(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(surface(), Qt::LeftButton, {}, at);
    }
    Lines lines() const { return page->message(); }
    // Waits until the display poll has run `count` more times.
    void waitForPolls(int count)
    {
        // The target is counted from the clock reads at the moment of the call. After an advance,
        // waiting for more reads ensures the page has looked at the new time.
        const int until = clock.reads() + count;
        ASSERT_TRUE(QTest::qWaitFor([&] { return clock.reads() >= until; }, 2000));
    }
    // Waits until the display poll has stopped: it watches no deadline and
    // has nothing to show.
    void waitUntilNothingIsScheduled()
    {
        // RunningTimer returns 0 once the poll timer is stopped.
        ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(framework::CCEditor::kPollTimer) == 0; }, 3000));
    }
    bool waitForLines(const Lines& expected, int ms = 5000)
    {
        // qWaitFor keeps processing events while it checks, and returns false when the time runs
        // out; callers assert on that result.
        return QTest::qWaitFor([&] { return lines() == expected; }, ms);
    }
    std::string writeFile(device::DeviceVersion version, std::size_t imageBytes = 3000)
    {
        // The image is kept so the update tests can compare the pedal's flash with it.
        image = flashwell::testing::patternImage(imageBytes, 7);
        // The header carries the same ids that the command line's -id option names, and the device
        // name "Tuner Pedal".
        return files.write("fw.sfu", packSfu({0x2368, 0x8002, "Tuner Pedal", version}, image));
    }
    void openFileWithTheButton(device::DeviceVersion version, std::size_t imageBytes = 3000)
    {
        chosenFile = writeFile(version, imageBytes);
        // The real mouse path reaches the open button, whose chooser returns the file just
        // written.
        click(centre(page->openButton->rect));
    }
    // Answers the next question box by clicking its Yes or No button.
    void answerNextQuestion(bool yes)
    {
        // Must be called before the click that opens the box. That click blocks in the box's event
        // loop, and the zero-delay timer fires inside it. Clearing first keeps an earlier
        // question's text from passing the check.
        answeredQuestion.clear();
        QTimer::singleShot(0, [this, yes] { clickQuestionButton(yes); });
    }
    void clickQuestionButton(bool yes)
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible()) {
                answeredQuestion = box->text().toStdString();
                QTest::mouseClick(box->button(yes ? QMessageBox::Yes : QMessageBox::No), Qt::LeftButton);
                return;
            }
        }
        // If no box is visible yet, it tries again every 10 ms with no limit, until one appears.
        QTimer::singleShot(10, [this, yes] { clickQuestionButton(yes); });
    }
    // A command-line start for a file of version 1.4.0 while the pedal is
    // not there.
    void startFromCommandLineWithoutTheDevice(std::atomic<bool>& exitFlag)
    {
        // Unplugging first makes the command-line start find no device.
        plug(false);
        editor->startFromCommandLine(
            parseCommandLine(joinArguments({"flashwell", "-path:" + writeFile({1, 4, 0}), "-id:vid_2368&pid_8002"})),
            &exitFlag);
    }
    void plug(bool in)
    {
        bool ok = false;
        // control reports through ok whether the simulated pedal took the command.
        rig->pedal->control(in ? "plug" : "unplug", ok);
        ASSERT_TRUE(ok);
    }
    void screenshot(const char* name)
    {
        const char* folder = std::getenv("FLASHWELL_SCREENSHOTS");
        if (!folder)
            return;
        const std::string path =
            std::string(folder) + "/flashwell-" + name + "@" + std::to_string(surface()->DeviceScale()) + "x.png";
        EXPECT_TRUE(host->SaveSnapshot(path)) << path;
    }

    QTemporaryDir dir;
    ScratchFolder files;
    framework::BuiltInSkinLoader skins{skins::flashwellPixels};
    platform::gui::QtVectorPainter painter;
    std::unique_ptr<platform::SettingsStore> settings;
    ManualClock clock;
    std::unique_ptr<PedalRig> rig;
    std::unique_ptr<framework::CWin32Panel> panel;
    platform::gui::HostWindow* host = nullptr;
    FlashwellEditor* editor = nullptr;
    CBackPage* page = nullptr;
    std::optional<std::string> chosenFile;
    std::vector<uint8_t> image;
    std::vector<std::string> opened;
    std::string answeredQuestion;
    bool quit = false;
    bool realDialog = false; // the desktop's file dialog instead of chosenFile
};

TEST_F(UpdaterWindowTest, ControlsSitWhereThePagePlacesThem)
{
    open();
    struct Case {
        const char* what;
        toolkit::CCPageObject* object;
        CCRect rect;
    } cases[] = {
        {"progress bar", page->progressBar, {40, 206, 249, 224}},
        {"update", page->updateButton, {364, 108, 454, 134}},
        {"open", page->openButton, {364, 78, 454, 104}},
        {"close", page->closeButton, {425, 15, 455, 45}},
        // The message takes the white box's height: seven lines of 12 points.
        {"message", page->messageText, {50, 77, 340, 193}},
        {"version", page->versionLabel, {180, 49, 279, 65}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->rect, c.rect) << c.what;
    // The version label shows the program's version, formatted with two digits in its last part.
    EXPECT_EQ(page->versionLabel->Text(), "1.1.00");
    EXPECT_FALSE(page->progressBar->visible);
    EXPECT_EQ(lines(), (Lines{"Please locate your firmware upgrade", "and load the file."}));
    // Nothing to show and no update: neither timer wakes the program.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return host->RunningTimer(framework::CCEditor::kPollTimer) == 0 &&
                   host->RunningTimer(framework::CCEditor::kRefreshTimer) == 0;
        },
        3000));
}

TEST_F(UpdaterWindowTest, EveryMessageFitsTheBoxAtTwelvePointsWithLinesSixteenPixelsApart)
{
    open();
    using texts::formatText;
    using texts::formatVersion;
    // Each part of the version is as wide as its field allows, so every version line has its
    // longest form.
    const device::DeviceVersion v{9, 9, 99};
    // The longest name the file's header holds.
    const std::string name(32, 'W');
    // Each message the window can show, filled with the widest values, covering both the five-line
    // device reports and the error texts.
    const std::vector<Lines> messages = {
        {texts::kLocateFile, texts::kLoadFile},
        {texts::kUpdateReady, texts::kConnectDevice},
        {formatVersion(texts::kFileLine, v), formatText(texts::kDeviceLine, "Tuner Pedal"), texts::kConnectDevice},
        {formatVersion(texts::kFileLine, v), formatText(texts::kDeviceLine, "Tuner Pedal"),
         formatVersion(texts::kHardwareLine, v), formatVersion(texts::kFirmwareLine, v), texts::kAreYouSure},
        {formatVersion(texts::kFileLine, v), formatText(texts::kDeviceLine, "Tuner Pedal"),
         formatVersion(texts::kHardwareLine, v), texts::kNoFirmware, texts::kReadyForEmptyDevice},
        {formatVersion(texts::kFileLine, v), formatText(texts::kDeviceLine, name),
         formatVersion(texts::kHardwareLine, v), formatVersion(texts::kFirmwareLine, v), texts::kReadyToUpdate},
        {formatText(texts::kUpdating, "Tuner Pedal"), texts::kDoNotUnplug},
        {formatText(texts::kUpdating, name), texts::kDoNotUnplug},
        {texts::kUpdateSuccessful},
        {texts::kDeviceInUse, texts::kWaitingForDevice},
        {texts::kDeviceNotPermitted, platform::kHidPermissionAdvice},
        {texts::kUpdateError, texts::kDeviceNotPermitted, platform::kHidPermissionAdvice},
        {texts::kUpdateError, texts::kFileBad},
        {texts::kUpdateError, texts::kDeviceNotFound},
    };
    toolkit::CCMultiLineTextCtrl* text = page->messageText;
    // The geometry checks below hold only for 12-point text on 16-pixel lines.
    ASSERT_EQ(text->GetFont()->SizeInPoints(), 12);
    ASSERT_EQ(text->lineHeight, 16);
    const CCRect box = text->rect;
    const int scale = surface()->DeviceScale();
    for (const Lines& message : messages) {
        page->showMessage(message);
        EXPECT_EQ(page->message(), message);
        // Every character is still there, in order (a word too wide for the
        // box is cut into lines, so the spaces are left out); only a device
        // name as long as the header holds, beside four more lines, leaves
        // seven lines too few and is shortened in its middle.
        std::string shown, given;
        for (const auto& line : text->Lines())
            shown += line;
        for (const auto& line : message)
            given += line;
        std::erase(shown, ' ');
        std::erase(given, ' ');
        // Exactly one case is exempt from the character check: a five-line message whose device
        // line holds the 32-character name. There the device line must begin "Device: WWW" and
        // contain "...W", and the last line must be intact.
        const bool longNameInFive = message.size() == 5 && message[1].find(name) != std::string::npos;
        if (longNameInFive) {
            const auto device = std::find_if(text->Lines().begin(), text->Lines().end(), [](const std::string& l) {
                return l.rfind("Device: WWW", 0) == 0 && l.find("...W") != std::string::npos;
            });
            EXPECT_NE(device, text->Lines().end()) << "the device line on one line, shortened";
            EXPECT_EQ(text->Lines().back(), message.back());
        } else {
            EXPECT_EQ(shown, given);
        }
        // The box is 193 − 77 = 116 pixels high. At 16 pixels a line, that allows 7 lines (112).
        EXPECT_LE(static_cast<int>(text->Lines().size()) * text->lineHeight, box.Height()) << message.front();
        for (const auto& line : text->Lines())
            EXPECT_LE(text->GetFont()->TextWidthAtScale(line, scale), box.Width()) << line;

        // Drawn: nothing dark reaches the box's last column or row, where
        // the clip would have cut it.
        QCoreApplication::processEvents();
        const QImage shot = surface()->grab().toImage();
        int cut = 0;
        // These loops walk the box's last column and last row in device pixels, right*scale-1 and
        // bottom*scale-1. Any pixel with a grey level below 128 counts as cut.
        for (int y = box.top * scale; y < box.bottom * scale; ++y)
            cut += qGray(shot.pixel(box.right * scale - 1, y)) < 128;
        for (int x = box.left * scale; x < box.right * scale; ++x)
            cut += qGray(shot.pixel(x, box.bottom * scale - 1)) < 128;
        EXPECT_EQ(cut, 0) << message.front() << " (scale " << scale << ")";
        // Only the five-line message that ends with the question is saved as a picture.
        if (const QByteArray out = qgetenv("FLASHWELL_SCREENSHOTS");
            !out.isEmpty() && message.size() == 5 && message.back() == texts::kAreYouSure)
            shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/flashwell-longest-message@%1x.png").arg(scale));
    }
}

TEST_F(UpdaterWindowTest, OpenedFileWaitsForTheDeviceThenShowsItWhenItArrives)
{
    open();
    // With no device, the loaded file's message has three lines and the update button stays
    // disabled.
    plug(false);
    openFileWithTheButton({1, 4, 0});
    ASSERT_TRUE(waitForLines({"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal", texts::kConnectDevice}))
        << lines().size();
    EXPECT_FALSE(page->updateButton->enabled);

    // Timing starts right at the plug, so the limit measures plug-to-display.
    QElapsedTimer sincePlug;
    plug(true);
    sincePlug.start();
    ASSERT_TRUE(waitForLines({"Firmware update ready (Version: 1.4.00)", "Device: Tuner Pedal",
                              "Hardware version: 1.2.03", "Firmware version: 2.1.05", texts::kAreYouSure}));
    // The plug is announced, the worker looks at once and wakes the page's
    // 50 ms poll: a device shows well within a second.
    EXPECT_LT(sincePlug.elapsed(), 1000);
    EXPECT_TRUE(page->updateButton->enabled) << "the update button can be pressed while the device is there";
    // Waits for the button's alpha to settle at normalAlpha before the screenshot.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->updateButton->alpha == page->updateButton->normalAlpha; }, 2000));
    screenshot("file-loaded");
}

TEST_F(UpdaterWindowTest, DeviceWithoutFirmwareIsSaidSo)
{
    open(bootloaderWithFirmware({255, 0, 0}));
    openFileWithTheButton({1, 0, 0});
    ASSERT_TRUE(
        waitForLines({"Firmware update ready (Version: 1.0.00)", "Device: Tuner Pedal", "Hardware version: 1.2.03",
                      "-- No Firmware on the device! --", "Ready to update this firmware file"}))
        << (lines().empty() ? "" : lines().back());
}

TEST_F(UpdaterWindowTest, UpdateAsksFirstForTheSameOrANewerDeviceThenRunsWithProgress)
{
    open(); // device 2.1.05
    // A 24 KiB image spans enough pages for the bar to pass 20 while the update runs.
    openFileWithTheButton({1, 4, 0}, 24 * 1024);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 5; }, 5000));
    rig->fault("late=15"); // each page takes a moment, so the progress shows

    // Answering No must leave everything as it was: no update started, no page-start command
    // written, and the question still shown.
    answerNextQuestion(false);
    click(centre(page->updateButton->rect));
    EXPECT_EQ(answeredQuestion, texts::kAreYouSure);
    // waitFor(300) returns false when no update has started within 300 ms.
    EXPECT_FALSE(page->flow().updateStarted().waitFor(300)) << "No starts nothing";
    EXPECT_TRUE(rig->bus->writtenCommands(device::BOOT_CMD_PAGE_START).empty());
    EXPECT_EQ(lines().back(), texts::kAreYouSure);

    answerNextQuestion(true);
    click(centre(page->updateButton->rect));
    EXPECT_EQ(answeredQuestion, texts::kAreYouSure);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return page->progressBar->visible && page->progressBar->GetValue() > 20; }, 5000));
    EXPECT_EQ(lines(), (Lines{"Updating Tuner Pedal", "Please don't interrupt or unplug the device."}));
    // While flashing, the poll timer runs at kPollTimerMs to follow the progress.
    EXPECT_EQ(host->RunningTimer(framework::CCEditor::kPollTimer), kPollTimerMs) << "the progress is polled";
    EXPECT_FALSE(page->updateButton->visible);
    EXPECT_FALSE(page->openButton->visible);
    EXPECT_FALSE(page->closeButton->visible);
    // Hidden means gone from the picture too: card ground where the update
    // button was, as just below it.
    const QImage shown = surface()->Snapshot();
    const int scale = surface()->DeviceScale();
    // The point (409, 121) is the update button's centre. The point (409, 142) lies 8 pixels below
    // its bottom edge at 134. A channel difference of up to 12 in total leaves room for smoothing.
    const QColor where = shown.pixelColor(409 * scale, 121 * scale), below = shown.pixelColor(409 * scale, 142 * scale);
    EXPECT_LE(std::abs(where.red() - below.red()) + std::abs(where.green() - below.green()) +
                  std::abs(where.blue() - below.blue()),
              12)
        << where.name().toStdString() << " vs " << below.name().toStdString();
    // The value is taken before the screenshot, and the bar must later pass it.
    const int early = page->progressBar->GetValue();
    screenshot("updating");
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->progressBar->GetValue() > early; }, 5000)) << "the bar moves on";

    ASSERT_TRUE(waitForLines({"Update successful."}, 10000));
    EXPECT_FALSE(page->progressBar->visible);
    EXPECT_TRUE(page->updateButton->visible && page->openButton->visible && page->closeButton->visible);
    EXPECT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(framework::CCEditor::kPollTimer) == 0; }, 2000))
        << "the display is back to idle: the poll stops";
    screenshot("success");
    // Leaving starts the new image.
    panel.reset();
    // The flash holds the image from writeFile, and the pedal reports its normal product id.
    EXPECT_EQ(rig->flash(), image);
    EXPECT_EQ(rig->productId(), sim::kPedalNormalProduct);
}

TEST_F(UpdaterWindowTest, FailedUpdateShowsTheErrorThenTheDeviceAgain)
{
    // The device's firmware is older than the file's, so the message ends with kReadyToUpdate and
    // the update click asks nothing. That is why no answer is arranged.
    open(bootloaderWithFirmware({1, 0, 0}));
    openFileWithTheButton({1, 4, 0});
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 5; }, 5000));
    // With never-ack set, the simulated pedal makes the update end in the error.
    rig->fault("never-ack");
    click(centre(page->updateButton->rect));
    ASSERT_TRUE(waitForLines({"-- Update Error! --"}));
    EXPECT_TRUE(page->updateButton->visible);
    // After failurePauseMs (400 ms) the device is read again, and the five-line report returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 5; }, 5000)) << "read again after the pause";
    EXPECT_EQ(lines()[4], texts::kReadyToUpdate);
}

TEST_F(UpdaterWindowTest, CommandLineWithoutDeviceSaysSoAndClosesTwoSecondsLater)
{
    open();
    std::atomic<bool> exitFlag{false};
    startFromCommandLineWithoutTheDevice(exitFlag);
    EXPECT_EQ(lines(), (Lines{"Update ready.", texts::kConnectDevice}));
    // The wait ends at 10000 ms. At 9999, two polls later, the message has not changed. One more
    // millisecond brings the error.
    clock.advance(9999);
    waitForPolls(2);
    EXPECT_EQ(lines(), (Lines{"Update ready.", texts::kConnectDevice}));
    clock.advance(1);
    ASSERT_TRUE(waitForLines({"-- Update Error! --", "Device not found"}));
    screenshot("device-not-found");
    // The error then stays for 2000 ms: at 1999 there is no quit, and after the next advance the
    // window closes.
    clock.advance(1999);
    waitForPolls(2);
    EXPECT_FALSE(quit) << "the error stays two seconds";
    clock.advance(2000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit; }, 2000)) << "closed by itself";
    // Closing after a failure leaves exitFlag false; the successful command-line test expects
    // true.
    EXPECT_FALSE(exitFlag.load());
}

TEST_F(UpdaterWindowTest, OpenPressedWhileDeviceNotFoundIsShownKeepsTheWindowUnderTheDialog)
{
    realDialog = true;
    open();
    std::atomic<bool> exitFlag{false};
    startFromCommandLineWithoutTheDevice(exitFlag);
    // Jumping 10000 ms at once goes straight past the device wait to the error.
    clock.advance(10000);
    ASSERT_TRUE(waitForLines({"-- Update Error! --", "Device not found"}));
    // Open is clicked within the two seconds; while its dialog is open the
    // closing time passes and the poll timer keeps ticking.
    bool cancelled = false;
    QTimer dialogWatch;
    // Every 20 ms it looks for a modal file dialog. On the first one it finds, it moves the clock
    // 4000 ms past the closing time and rejects the dialog 300 ms later, so polls run while the
    // dialog is up. cancelled makes this happen only once.
    QObject::connect(&dialogWatch, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || cancelled)
            return;
        cancelled = true;
        clock.advance(4000);
        QTimer::singleShot(300, dialog, [dialog] { dialog->reject(); });
    });
    dialogWatch.start(20);
    // The click blocks inside the dialog's own loop until the reject, so cancelled is already set
    // when it returns.
    click(centre(page->openButton->rect));
    ASSERT_TRUE(cancelled) << "no file dialog";
    // The user took over: the program stays, and says what it needs.
    waitUntilNothingIsScheduled();
    EXPECT_FALSE(quit);
    // The window goes back to the command-line wait message instead of closing.
    EXPECT_EQ(lines(), (Lines{"Update ready.", texts::kConnectDevice}));
}

TEST_F(UpdaterWindowTest, AFileOpenedDuringTheCommandLineWaitIsShownAndTheDeviceFollowed)
{
    open();
    std::atomic<bool> exitFlag{false};
    startFromCommandLineWithoutTheDevice(exitFlag);
    EXPECT_EQ(lines(), (Lines{"Update ready.", texts::kConnectDevice}));
    // A file newer than the device replaces the command-line request and the message it shows.
    openFileWithTheButton({9, 0, 0});
    ASSERT_TRUE(waitForLines({"Firmware update ready (Version: 9.0.00)", "Device: Tuner Pedal", texts::kConnectDevice}))
        << lines().front();
    // enabled is compared as a number, 0 or 1.
    EXPECT_EQ(page->updateButton->enabled, 0) << "no device yet";
    plug(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 5; }, 5000)) << lines().back();
    EXPECT_EQ(lines()[4], texts::kReadyToUpdate);
    EXPECT_EQ(page->updateButton->enabled, 1) << "the update button follows the device";
    // Past the command-line wait nothing closes: the user has taken over.
    clock.advance(20000);
    waitUntilNothingIsScheduled();
    EXPECT_FALSE(quit);
}

TEST_F(UpdaterWindowTest, CommandLineUpdateFlashesAndCloses)
{
    open();
    std::atomic<bool> exitFlag{false};
    // A successful command-line update must close the window on its own within 10 seconds.
    editor->startFromCommandLine(
        parseCommandLine(joinArguments({"flashwell", "-path:" + writeFile({1, 4, 0}, 8192), "-id:vid_2368&pid_8002"})),
        &exitFlag);
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit; }, 10000));
    // Success sets exitFlag, unlike the device-not-found path.
    EXPECT_TRUE(exitFlag.load());
    // The window is gone, and the pedal runs the new image.
    EXPECT_EQ(rig->flash(), image);
    EXPECT_EQ(rig->productId(), sim::kPedalNormalProduct);
}

TEST_F(UpdaterWindowTest, CloseButtonAndLogoDoWhatTheySay)
{
    open();
    // This rect is the logo area. Without a stored web site, the click opens kDefaultWebSite.
    click(centre({270, 204, 460, 234}));
    EXPECT_EQ(opened, (std::vector<std::string>{kDefaultWebSite}));
    // The stored value is read at click time, so the next click opens it.
    settings->setString(kSettingsKey, kWebSiteValue, "https://example.org/pedal");
    click(centre({270, 204, 460, 234}));
    EXPECT_EQ(opened.back(), "https://example.org/pedal");

    // The close button reaches the panel's quit callback, which sets quit.
    click(centre(page->closeButton->rect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return quit; }, 2000));
}

} // namespace

int main(int argc, char** argv)
{
    // The QApplication must exist before any test creates widgets. It takes argc by reference and
    // removes Qt's own options before gtest parses the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
