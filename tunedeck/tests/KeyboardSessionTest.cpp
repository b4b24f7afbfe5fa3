// A whole Tunedeck session by keyboard alone, with real key events on the
// window: Tab through the page in reading order, tick the first update with
// Space, the arrows between the tick boxes, Apply, then Account Settings,
// typing into both fields and ok; Escape cancels the panel. Run at scale 1
// and 2; with QZ_SCREENSHOT_DIR set, the focus ring is written there.
#include "framework/BuiltInSkinLoader.h"
#include "framework/CWin32Panel.h"
#include "online/StoredCredentials.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/settings/SettingsStore.h"
#include "sim/pedal/InProcessPedalBus.h"
#include "sim/update-server/Catalog.h"
#include "sim/update-server/ReplyServer.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/CCToolkit.h"
#include "tunedeck/CBackPage.h"
#include "tunedeck/LoginPanel.h"
#include "tunedeck/TunedeckEditor.h"
#include "tunedeck/TunedeckProgram.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace tunedeck;
using toolkit::CCPageObject;

struct FakeNotifier : platform::HotplugNotifier {};

class KeyboardSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toolkit::ToolkitStart({&skins, &painter});
        settings = std::make_unique<platform::SettingsStore>(dir.filePath("registry.reg").toStdString());
        catalog = loadCatalog(EXAMPLE_CATALOG);
        for (auto& u : catalog.updates)
            u.mandatory = false; // offered, so the configuration is the first row
        server = std::make_unique<ReplyServer>(ReplyServer::Options{}, catalogReply(catalog),
                                               [](const std::string&, const std::string&, const std::string&) {});
        sim::PedalOptions pedalOptions;
        pedalOptions.firmware = {1, 2, 0};
        pedal = std::make_shared<sim::SharedPedal>(pedalOptions);

        TunedeckOptions options;
        options.bus = std::make_shared<sim::InProcessPedalBus>(pedal);
        options.online.server = online::ServiceAddress{"127.0.0.1", server->port()};
        options.online.exchangeTimeout = std::chrono::milliseconds(3000);
        options.online.dataFolder = dir.path().toStdString();
        options.pollMs = 50;
        options.openUrl = [](const std::string&) {};
        panel = std::make_unique<framework::CWin32Panel>(
            *settings, programWindow(), [this, options](framework::CAudioEffect& effect) {
                auto made = std::make_unique<TunedeckEditor>(effect, *settings, options);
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
        page = editor->mainPage();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->updatesTable->RowCount() == 3; }, 10000));
    }
    void TearDown() override
    {
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.reset();
        toolkit::ToolkitStop();
    }

    platform::gui::SurfaceWindow* surface() const { return host->Surface(); }
    CCPageObject* focus() const { return editor->keyFocus; }
    // A key as the user presses it: to whatever has Qt's focus (the window,
    // or the edit box open over a field).
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : surface();
        QTest::keyClick(target, k, modifiers);
    }
    // Tabs forward until `target` has the focus; false after a whole round.
    bool tabTo(CCPageObject* target)
    {
        for (int i = 0; i < 40 && focus() != target; ++i)
            key(Qt::Key_Tab);
        return focus() == target;
    }
    QLineEdit* openEditBox() const
    {
        QLineEdit* box = nullptr;
        QTest::qWaitFor(
            [&] {
                const auto boxes = surface()->findChildren<QLineEdit*>();
                box = boxes.isEmpty() ? nullptr : boxes.last();
                return box && box->isVisible() && box->hasFocus();
            },
            2000);
        return box;
    }
    CCPageObject* tick(int16_t row) const { return page->updatesTable->Row(row)->TickBox(); }

    QTemporaryDir dir;
    framework::BuiltInSkinLoader skins{skins::tunedeckPixels};
    platform::gui::QtVectorPainter painter;
    std::unique_ptr<platform::SettingsStore> settings;
    Catalog catalog;
    std::unique_ptr<ReplyServer> server;
    std::shared_ptr<sim::SharedPedal> pedal;
    std::unique_ptr<framework::CWin32Panel> panel;
    platform::gui::HostWindow* host = nullptr;
    TunedeckEditor* editor = nullptr;
    CBackPage* page = nullptr;
};

TEST_F(KeyboardSessionTest, TabVisitsThePageInReadingOrderAndShowsASharpRing)
{
    // Lines top to bottom, each left to right: the account button shares the
    // close button's line; the help links (two with a label) stack; the tick
    // boxes of the two updates; Apply is disabled while nothing is ticked.
    const std::vector<CCPageObject*> expected = {page->accountButton,
                                                 page->closeButton,
                                                 page->refreshButton,
                                                 page->helpLinkButtons[0],
                                                 page->helpLinkButtons[1],
                                                 tick(0),
                                                 tick(1),
                                                 page->accountButton};
    std::vector<CCPageObject*> seen;
    for (size_t i = 0; i < expected.size(); ++i) {
        key(Qt::Key_Tab);
        seen.push_back(focus());
    }
    EXPECT_EQ(seen, expected);
    key(Qt::Key_Backtab);
    EXPECT_EQ(focus(), tick(1)) << "Shift+Tab goes back around the start";

    // The ring: a bright line just outside the control, whole device pixels.
    const QRect ring = surface()->FocusRing();
    const toolkit::CCRect& r = tick(1)->rect;
    EXPECT_EQ(ring, QRect(r.left, r.top, r.Width(), r.Height()).adjusted(-4, -4, 4, 4));
    const QImage shot = surface()->grab().toImage();
    const int scale = surface()->DeviceScale();
    ASSERT_EQ(shot.width(), surface()->width() * scale);
    // Outer dark line, then the bright line, each filling its device pixels.
    EXPECT_EQ(shot.pixelColor(ring.left() * scale, (ring.top() + 8) * scale), QColor(0x10, 0x10, 0x10));
    for (int d = 0; d < 2 * scale; ++d)
        EXPECT_EQ(shot.pixelColor((ring.left() + 1) * scale + d, (ring.top() + 8) * scale), QColor(0xFF, 0xC4, 0x00))
            << "device column " << d;
    if (const QByteArray out = qgetenv("QZ_SCREENSHOT_DIR"); !out.isEmpty()) {
        QDir().mkpath(QString::fromLocal8Bit(out));
        ASSERT_TRUE(shot.save(QString::fromLocal8Bit(out) + QStringLiteral("/tunedeck-focus-ring@%1x.png").arg(scale)));
    }

    // A click puts the focus where it lands and hides the ring until a key.
    const toolkit::CCRect& a = page->accountButton->rect;
    QTest::mouseClick(surface(), Qt::LeftButton, {}, QPoint((a.left + a.right) / 2, (a.top + a.bottom) / 2));
    QTest::qWaitFor([&] { return editor->loginPanel() != nullptr; }, 1000);
    EXPECT_TRUE(surface()->FocusRing().isEmpty());
}

TEST_F(KeyboardSessionTest, AWholeSessionByKeyboard)
{
    auto* table = page->updatesTable;
    ASSERT_TRUE(tabTo(tick(0)));
    key(Qt::Key_Space);
    EXPECT_EQ(table->RowTicked(0), 1) << "Space ticks as a click does";
    EXPECT_EQ(page->applyButton->enabled, 1);

    // The arrows move between the tick boxes and select nothing; Delete
    // never removes an offered update.
    key(Qt::Key_Down);
    EXPECT_EQ(focus(), tick(1));
    key(Qt::Key_Up);
    EXPECT_EQ(focus(), tick(0));
    EXPECT_EQ(table->selectedKey, -1);
    key(Qt::Key_Delete);
    EXPECT_EQ(table->RowCount(), 3);
    EXPECT_TRUE(surface()->findChildren<QMessageBox*>().isEmpty());

    ASSERT_TRUE(tabTo(page->applyButton));
    key(Qt::Key_Return);
    EXPECT_FALSE(table->RowEnabled(0)) << "applied";
    std::vector<uint8_t> payload;
    for (const auto& [row, update] : page->Rows())
        if (row == 0)
            payload = update->bytes;
    ASSERT_FALSE(payload.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->process()->pedalBusy(); }, 10000));
    const std::vector<uint8_t> stored = pedal->inspect([](sim::PedalDevice& d) {
        const auto& a = d.area(0);
        return std::vector<uint8_t>(a.begin(), a.end());
    });
    ASSERT_GE(stored.size(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), stored.begin()));

    // Account Settings, then Escape: cancelled, nothing stored.
    ASSERT_TRUE(tabTo(page->accountButton));
    key(Qt::Key_Return);
    ASSERT_NE(editor->loginPanel(), nullptr);
    key(Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->loginPanel() == nullptr; }, 2000));
    EXPECT_TRUE(online::readStoredCredentials(*settings).username.empty());

    // Again, and type the account: Tab reaches the fields in order and they
    // keep their own keys.
    ASSERT_TRUE(tabTo(page->accountButton));
    key(Qt::Key_Space);
    CLoginPanel* login = editor->loginPanel();
    ASSERT_NE(login, nullptr);
    key(Qt::Key_Tab);
    EXPECT_EQ(focus(), login->emailField);
    QLineEdit* box = openEditBox();
    ASSERT_NE(box, nullptr);
    box->selectAll();
    QTest::keyClicks(box, "ann@example.org");
    key(Qt::Key_Tab);
    EXPECT_EQ(login->emailField->Text(), "ann@example.org") << "Tab commits the field it leaves";
    EXPECT_EQ(focus(), login->passwordField);
    box = openEditBox();
    ASSERT_NE(box, nullptr);
    QTest::keyClicks(box, "s3cret");
    key(Qt::Key_Tab);
    EXPECT_EQ(login->passwordField->Text(), "s3cret");
    const std::vector<CCPageObject*> rest = {login->okButton, login->cancelButton, login->rememberSwitch,
                                             login->emailField};
    EXPECT_EQ(focus(), rest[0]);
    for (size_t i = 1; i < rest.size(); ++i) {
        key(Qt::Key_Tab);
        EXPECT_EQ(focus(), rest[i]) << "the panel keeps the focus, step " << i;
    }
    key(Qt::Key_Escape); // the edit box's own Escape: the field keeps its text
    EXPECT_NE(editor->loginPanel(), nullptr);
    EXPECT_EQ(login->emailField->Text(), "ann@example.org");
    key(Qt::Key_Backtab);
    ASSERT_EQ(focus(), login->rememberSwitch);
    key(Qt::Key_Space);
    EXPECT_TRUE(login->Remember());
    key(Qt::Key_Backtab);
    key(Qt::Key_Backtab);
    ASSERT_EQ(focus(), login->okButton);
    key(Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->loginPanel() == nullptr; }, 2000));
    const online::Credentials stored2 = online::readStoredCredentials(*settings);
    EXPECT_EQ(stored2.username, "ann@example.org");
    EXPECT_EQ(stored2.password, "s3cret");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
