// The firmware story with Tunedeck's window (its editor, page and
// coordinator) in this process, on the offscreen platform, driven by mouse
// events, so that each step can look at the window's own state: pedal-sim
// with old firmware, update-server offering a firmware update and the real
// flashwell program that Tunedeck starts. RealProgramsHandoffTest plays the
// same story with the real tunedeck program on an X server.
#include "framework/BuiltInSkinLoader.h"
#include "framework/CWin32Panel.h"
#include "online/FirmwareHandoff.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/hid/HidBus.h"
#include "platform/settings/SettingsStore.h"
#include "tests/e2e/common/ChildProcess.h"
#include "tests/e2e/flashwell/PedalSimProcess.h"
#include "tests/e2e/handoff/FirmwareStoryWorld.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCToolkit.h"
#include "tunedeck/CBackPage.h"
#include "tunedeck/TunedeckEditor.h"
#include "tunedeck/TunedeckProgram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using toolkit::CCRect;

QPoint centre(const CCRect& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

class FirmwareHandoffStory : public ::testing::Test {
protected:
    void start(const std::vector<std::string>& pedalFaults = {})
    {
        world = std::make_unique<handoff::FirmwareStoryWorld>(dir, pedalFaults);
        ASSERT_TRUE(world->ready()) << world->problem();
        pedal = &world->pedal();
        port = world->port();

        // What the updater Tunedeck starts sees: the same pedal, its own
        // settings file, no screen.
        ::setenv("QZ_HID", ("sim:" + pedal->socket()).c_str(), 1);
        ::setenv("QZ_REGISTRY", dir.file("registry.reg").c_str(), 1);
        settings = std::make_unique<platform::SettingsStore>(dir.file("registry.reg"));
        ASSERT_TRUE(settings->setString(online::kUpdaterKey, "path", FLASHWELL));

        toolkit::ToolkitStart({&skins, &painter});
        tunedeck::TunedeckOptions o;
        o.bus = platform::makeSimHidBus(pedal->socket());
        o.online.server = online::ServiceAddress{"127.0.0.1", port};
        o.online.dataFolder = dir.path();
        panel = std::make_unique<framework::CWin32Panel>(
            *settings, tunedeck::programWindow(), [this, o](framework::CAudioEffect& effect) {
                auto made = std::make_unique<tunedeck::TunedeckEditor>(effect, *settings, o);
                editor = made.get();
                return made;
            });
        panel->setQuit([](int) {});
        host = panel->createMainWindow();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host->Surface()->window()));
        page = editor->mainPage();
    }
    void TearDown() override
    {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        toolkit::ToolkitStop();
        world.reset();
    }

    void click(QPoint at)
    {
        QTest::mousePress(host->Surface(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(host->Surface(), Qt::LeftButton, {}, at);
    }
    std::string status() const { return page->statusLine->Text(); }

    // Ticks the firmware row and presses Apply.
    void applyTheFirmware()
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->updatesTable->RowCount() == 1; }, 15000))
            << "the firmware offer; status: " << status();
        const int16_t row = page->Rows().front().first;
        click(centre(page->updatesTable->Row(row)->TickBox()->rect));
        ASSERT_EQ(page->updatesTable->RowTicked(row), 1);
        click(centre(page->applyButton->rect));
    }

    // Serves the window until the updater has ended, noting every status
    // line shown meanwhile and answering an error box with OK.
    void waitForTheUpdater(std::chrono::seconds limit)
    {
        QTimer boxWatcher;
        QObject::connect(&boxWatcher, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    errorBoxes.push_back(box->text().toStdString());
                    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                }
        });
        boxWatcher.start(50);
        const bool ended = QTest::qWaitFor(
            [&] {
                statuses.insert(status());
                return !editor->process()->updaterRunning();
            },
            static_cast<int>(std::chrono::milliseconds(limit).count()));
        statuses.insert(status());
        ASSERT_TRUE(ended) << "the updater is still running";
    }

    std::string tempFile() const { return dir.file(online::kFirmwareFileName); }

    e2e::TempDir dir;
    std::unique_ptr<handoff::FirmwareStoryWorld> world;
    fwe2e::PedalSim* pedal = nullptr;
    uint16_t port = 0;
    framework::BuiltInSkinLoader skins{skins::tunedeckPixels};
    platform::gui::QtVectorPainter painter;
    std::unique_ptr<platform::SettingsStore> settings;
    std::unique_ptr<framework::CWin32Panel> panel;
    platform::gui::HostWindow* host = nullptr;
    tunedeck::TunedeckEditor* editor = nullptr;
    tunedeck::CBackPage* page = nullptr;
    std::set<std::string> statuses;
    std::vector<std::string> errorBoxes;
};

TEST_F(FirmwareHandoffStory, TunedeckHandsTheFirmwareToFlashwellAndShowsTheNewVersion)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->firmwareLine->Text().find("1.2.00") != std::string::npos; }, 10000))
        << page->firmwareLine->Text();
    applyTheFirmware();

    // The pedal is switched on its own thread, then the updater runs beside
    // the window: the window is live, and says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->process()->updaterRunning(); }, 10000)) << status();
    EXPECT_EQ(status(), online::firmware_messages::kUpdaterRunning);
    EXPECT_TRUE(std::filesystem::exists(tempFile()));

    waitForTheUpdater(60s);
    EXPECT_TRUE(statuses.count(online::firmware_messages::kUpdateSucceeded)) << "flashwell exited with 0";
    EXPECT_TRUE(errorBoxes.empty()) << errorBoxes.front();
    EXPECT_FALSE(std::filesystem::exists(tempFile())) << "Tunedeck deleted its file";
    EXPECT_TRUE(dir.read("flash.bin") == world->image()) << "the pedal holds the catalog's image byte for byte";
    EXPECT_NE(pedal->control("status").find("vid_2368&pid_0003"), std::string::npos) << "back in normal mode";
    // Tunedeck reads the pedal again and shows the new firmware.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->firmwareLine->Text().find("2.0.00") != std::string::npos; }, 10000))
        << page->firmwareLine->Text();
}

TEST_F(FirmwareHandoffStory, APedalThatVanishesForGoodEndsInAnErrorAndNothingHangs)
{
    // The pedal disappears after its third page in update mode and never
    // comes back.
    start({"vanish-after-page=2"});
    applyTheFirmware();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->process()->updaterRunning(); }, 10000)) << status();
    // Flashwell retries for 15 seconds, then gives up with exit code 1.
    waitForTheUpdater(40s);
    EXPECT_TRUE(statuses.count(online::firmware_messages::kUpdateFailed));
    EXPECT_EQ(status(), online::firmware_messages::kUpdateFailed) << "the status line keeps saying so";
    EXPECT_EQ(errorBoxes, (std::vector<std::string>{online::firmware_messages::kUpdaterFailed}));
    EXPECT_FALSE(std::filesystem::exists(tempFile()));
    // The pedal is looked for again, on its own thread, and is not there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->process()->pedalBusy(); }, 10000));
    EXPECT_FALSE(editor->process()->deviceConnected());
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
