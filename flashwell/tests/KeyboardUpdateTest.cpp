// A whole Flashwell update by keyboard alone, with real key events on the
// window: Tab to Open, press it, answer the file dialog, Tab to Update, press
// it, and the image lands in the simulated pedal. Run at scale 1 and 2; with
// QZ_SCREENSHOT_DIR set, the focus ring is written there.
#include "assets/skins/Skins.h"
#include "flashwell/FlashwellEditor.h"
#include "flashwell/SfuFile.h"
#include "flashwell/UpdaterStartup.h"
#include "flashwell/UpdaterTexts.h"
#include "flashwell/tests/PedalRig.h"
#include "flashwell/tests/TestFiles.h"
#include "framework/BuiltInSkinLoader.h"
#include "framework/CWin32Panel.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/settings/SettingsStore.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCToolkit.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace flashwell;
using flashwell::testing::PedalRig;
using flashwell::testing::ScratchFolder;
using toolkit::CCPageObject;

struct FakeNotifier : platform::HotplugNotifier {};

// How the file is chosen once Open was pressed.
enum class Chooser { Hook, DesktopDialog };

struct Case {
    const char* name;
    Chooser chooser;
    Qt::Key press; // the key that presses Open and Update
};

class KeyboardUpdateTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        toolkit::ToolkitStart({&skins, &painter});
        toolkit::SetToolkitText(0, "Flashwell");
        settings = std::make_unique<platform::SettingsStore>(dir.filePath("registry.reg").toStdString());

        FlashwellOptions options;
        options.bus = rig.bus;
        options.timing.watchPeriodMs = 20;
        options.chooseFile = [this]() -> std::optional<std::string> {
            ++dialogsOpened;
            if (GetParam().chooser == Chooser::DesktopDialog)
                return platform::gui::ChooseFileToOpen({"Open File", "sfu", "sfu"});
            return file;
        };
        options.openUrl = [](const std::string&) {};
        panel = std::make_unique<framework::CWin32Panel>(
            *settings, framework::ProgramWindow{kSettingsKey, kWindowTitle, kWindowClass},
            [this, options](framework::CAudioEffect& effect) {
                auto made = std::make_unique<FlashwellEditor>(effect, *settings, options);
                editor = made.get();
                return made;
            });
        panel->setHotplugStarter([](platform::HotplugCallback) { return std::make_unique<FakeNotifier>(); });
        panel->setQuit([](int) {});
        host = panel->createMainWindow();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface()->window()));
        surface()->window()->activateWindow();
        surface()->setFocus();
        page = editor->page();
        ASSERT_NE(page, nullptr);
    }
    void TearDown() override
    {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        toolkit::ToolkitStop();
    }

    platform::gui::SurfaceWindow* surface() const { return host->Surface(); }
    CCPageObject* focus() const { return editor->keyFocus; }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : surface();
        QTest::keyClick(target, k, modifiers);
    }
    // Tabs forward until `target` has the focus; false after a whole round.
    bool tabTo(CCPageObject* target)
    {
        for (int i = 0; i < 12 && focus() != target; ++i)
            key(Qt::Key_Tab);
        return focus() == target;
    }
    // The desktop dialog answered as a user does: the path typed into its
    // name box, then Return.
    void typeIntoTheNextFileDialog()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        QWidget* box = dialog ? QApplication::focusWidget() : nullptr;
        if (!box || !dialog->isAncestorOf(box)) {
            QTimer::singleShot(20, [this] { typeIntoTheNextFileDialog(); });
            return;
        }
        dialogTitle = dialog->windowTitle().toStdString();
        QTest::keyClicks(box, QString::fromStdString(file));
        QTest::keyClick(box, Qt::Key_Return);
    }
    std::vector<std::string> lines() const { return page->message(); }

    QTemporaryDir dir;
    ScratchFolder files;
    framework::BuiltInSkinLoader skins{skins::flashwellPixels};
    platform::gui::QtVectorPainter painter;
    std::unique_ptr<platform::SettingsStore> settings;
    PedalRig rig; // a pedal in update mode with firmware 2.1.05
    std::unique_ptr<framework::CWin32Panel> panel;
    platform::gui::HostWindow* host = nullptr;
    FlashwellEditor* editor = nullptr;
    CBackPage* page = nullptr;
    std::string file;
    std::string dialogTitle;
    int dialogsOpened = 0;
};

TEST_P(KeyboardUpdateTest, AWholeUpdateByKeyboard)
{
    const std::vector<uint8_t> image = flashwell::testing::patternImage(8 * 1024, 11);
    file = files.write("new.sfu", packSfu({0x2368, 0x8002, "Tuner Pedal", {9, 0, 0}}, image));

    // Before a file is loaded the update button is dimmed and Tab passes it.
    ASSERT_TRUE(tabTo(page->openButton));
    EXPECT_FALSE(tabTo(page->updateButton)) << "a dimmed button takes no focus";
    ASSERT_TRUE(tabTo(page->openButton));

    if (GetParam().chooser == Chooser::DesktopDialog)
        QTimer::singleShot(0, [this] { typeIntoTheNextFileDialog(); });
    key(GetParam().press);
    EXPECT_EQ(dialogsOpened, 1) << "the key presses Open as a click does";
    if (GetParam().chooser == Chooser::DesktopDialog) {
        EXPECT_EQ(dialogTitle, "Open File");
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines().size() == 5; }, 5000));
    EXPECT_EQ(lines()[0], "Firmware update ready (Version: 9.0.00)");
    EXPECT_EQ(lines()[4], texts::kReadyToUpdate);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return page->updateButton->enabled != 0 && page->updateButton->alpha == page->updateButton->normalAlpha;
        },
        2000))
        << "the update button brightens once the device is read";

    // Open and Update share the right-hand column: Update is the next stop
    // below Open.
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), page->updateButton);
    key(Qt::Key_Backtab);
    EXPECT_EQ(focus(), page->openButton);
    key(Qt::Key_Tab);
    ASSERT_EQ(focus(), page->updateButton);

    // The ring sits just outside the focused button, in whole device pixels.
    const QRect ring = surface()->FocusRing();
    const toolkit::CCRect& r = page->updateButton->rect;
    EXPECT_EQ(ring, QRect(r.left, r.top, r.Width(), r.Height()).adjusted(-4, -4, 4, 4));
    const QImage shot = surface()->grab().toImage();
    const int scale = surface()->DeviceScale();
    ASSERT_EQ(shot.width(), surface()->width() * scale);
    const int y = (ring.top() + ring.height() / 2) * scale;
    EXPECT_EQ(shot.pixelColor(ring.left() * scale, y), QColor(0x10, 0x10, 0x10));
    for (int d = 0; d < 2 * scale; ++d)
        EXPECT_EQ(shot.pixelColor((ring.left() + 1) * scale + d, y), QColor(0xFF, 0xC4, 0x00)) << "device column " << d;
    if (const QByteArray out = qgetenv("QZ_SCREENSHOT_DIR");
        !out.isEmpty() && GetParam().press == Qt::Key_Space && GetParam().chooser == Chooser::Hook) {
        QDir().mkpath(QString::fromLocal8Bit(out));
        ASSERT_TRUE(
            shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/flashwell-focus-ring@%1x.png").arg(scale)));
    }

    key(GetParam().press);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lines() == std::vector<std::string>{"Update successful."}; }, 15000))
        << (lines().empty() ? "" : lines().front());
    EXPECT_EQ(dialogsOpened, 1);

    // The buttons are back and the keyboard reaches them again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->openButton->visible != 0; }, 2000));
    EXPECT_TRUE(tabTo(page->openButton));

    // Leaving starts the new image: the pedal runs what was sent.
    panel.reset();
    EXPECT_EQ(rig.flash(), image);
    EXPECT_EQ(rig.productId(), sim::kPedalNormalProduct);
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyboardUpdateTest,
                         ::testing::Values(Case{"SpaceAndTheProgramsChooser", Chooser::Hook, Qt::Key_Space},
                                           Case{"ReturnAndTheProgramsChooser", Chooser::Hook, Qt::Key_Return},
                                           Case{"SpaceAndTheDesktopDialog", Chooser::DesktopDialog, Qt::Key_Space}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
