// Tunedeck's main screen and login panel, driven by real mouse events at
// their places, against an in-process simulated pedal and the reference
// reply server on loopback. Run at scale 1 and again with QT_SCALE_FACTOR=2.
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
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/CCToolkit.h"
#include "tunedeck/CBackPage.h"
#include "tunedeck/LoginPanel.h"
#include "tunedeck/TunedeckEditor.h"
#include "tunedeck/TunedeckProgram.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace tunedeck;
using toolkit::CCRect;

// A notifier with no behaviour of its own, handed out by the hot-plug starter so that no real
// device watch runs; the tests report device changes by calling the stored callback themselves.
struct FakeNotifier : platform::HotplugNotifier {};

// Middle of a page rectangle in window coordinates, by integer division; for example {613, 4, 643,
// 34} gives (628, 19).
QPoint centre(const CCRect& r)
{
    return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// SetUp builds a simulated pedal and a loopback reply server, and each test then calls open() and
// drives the window with real mouse events. requests records the path and body of each request the
// server receives. It is guarded by requestsMutex because both the server's callback and the test
// read or change it.
class MainScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        toolkit::ToolkitStart({&skins, &painter});
        settings = std::make_unique<platform::SettingsStore>(dir.filePath("registry.reg").toStdString());
        // Loaded before the server is made, so the edits below are what catalogReply serves.
        catalog = loadCatalog(EXAMPLE_CATALOG);
        // Offered, not forced, so the page lists it; and a help link without a
        // label between two with one.
        for (auto& u : catalog.updates)
            u.mandatory = false;
        // The unlabelled second link is skipped on the page, so the three labelled links fill
        // buttons 0 to 2 and button 3 stays hidden. The fourth link is neither a web nor a mail
        // address.
        catalog.helpLinks = {{"User manual", "http://localhost/manual"},
                             {"", "http://localhost/unlabelled"},
                             {"Support", "http://localhost/support"},
                             {"Local file", "file:///etc/passwd"}};
        // Tests take requestCount() before an action and wait for it to grow, to see that the
        // service was asked again.
        server =
            std::make_unique<ReplyServer>(ReplyServer::Options{}, catalogReply(catalog),
                                          [this](const std::string&, const std::string& path, const std::string& body) {
                                              std::lock_guard lock(requestsMutex);
                                              requests.emplace_back(path, body);
                                          });
        sim::PedalOptions pedalOptions;
        pedalOptions.firmware = {1, 2, 0}; // old enough for the catalog's configuration
        pedal = std::make_shared<sim::SharedPedal>(pedalOptions);
    }
    void TearDown() override
    {
        // The panel goes before the server. Posted deferred deletes are then flushed, so Qt
        // objects queued for deletion are freed before the toolkit stops.
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.reset();
        toolkit::ToolkitStop();
    }

    // Kept out of SetUp so that a test can change the pedal or the server first, as the
    // silent-pedal and error-box tests do. A 50 ms poll keeps the waits short, and openUrl records
    // each link in `opened` instead of opening it.
    void open()
    {
        TunedeckOptions options;
        options.bus = std::make_shared<sim::InProcessPedalBus>(pedal);
        options.online.server = online::ServiceAddress{"127.0.0.1", server->port()};
        options.online.exchangeTimeout = std::chrono::milliseconds(3000);
        options.online.dataFolder = dir.path().toStdString();
        options.pollMs = 50;
        options.openUrl = [this](const std::string& url) { opened.push_back(url); };
        panel = std::make_unique<framework::CWin32Panel>(
            *settings, programWindow(), [this, options](framework::CAudioEffect& effect) {
                auto made = std::make_unique<TunedeckEditor>(effect, *settings, options);
                editor = made.get();
                return made;
            });
        // The callback the panel passes in is kept in notify, so a test can announce a plug or
        // unplug at the moment it chooses.
        panel->setHotplugStarter([this](platform::HotplugCallback cb) {
            notify = std::move(cb);
            return std::make_unique<FakeNotifier>();
        });
        // Replaces the panel's quit action with one that does nothing.
        panel->setQuit([](int) {});
        host = panel->createMainWindow();
        ASSERT_NE(host, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface()->window()));
        page = editor->mainPage();
        ASSERT_NE(page, nullptr);
    }

    // Waits until the page is clean and the poll has nothing to take up:
    // the window runs neither timer then.
    void waitUntilIdle()
    {
        // RunningTimer gives 0 for a stopped timer and otherwise its interval in ms, which is what
        // the failure message prints.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return host->RunningTimer(framework::CCEditor::kPollTimer) == 0 &&
                       host->RunningTimer(framework::CCEditor::kRefreshTimer) == 0;
            },
            5000))
            << "poll " << host->RunningTimer(framework::CCEditor::kPollTimer) << " ms, refresh "
            << host->RunningTimer(framework::CCEditor::kRefreshTimer) << " ms";
    }
    // Waits until the reply's lists are on the page.
    void waitForOffer(int rows = 3)
    {
        // Three rows by default: the catalog's updates, all made optional in SetUp.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->updatesTable->RowCount() == rows; }, 10000))
            << "rows: " << page->updatesTable->RowCount();
    }

    platform::gui::SurfaceWindow* surface() const { return host->Surface(); }
    // Press and release as two separate events at one point. Some controls act only on the
    // release, as the help-link test checks.
    void click(QPoint at)
    {
        QTest::mousePress(surface(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(surface(), Qt::LeftButton, {}, at);
    }
    // Types into a field: a click opens the edit box over it, Return commits.
    void typeInto(toolkit::CCTextCtrl* field, const QString& text)
    {
        // The edit box is a QLineEdit child of the surface. The last one found is taken as the one
        // just opened, and selectAll makes the typing replace the field's text.
        click(centre(field->rect));
        QLineEdit* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                const auto boxes = surface()->findChildren<QLineEdit*>();
                box = boxes.isEmpty() ? nullptr : boxes.last();
                return box && box->isVisible() && box->hasFocus();
            },
            2000));
        box->selectAll();
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    std::string text(toolkit::CCStaticTextCtrl* line) const { return line->Text(); }
    // Table key of the first listed row of the given kind, or -1 when no row has it.
    int16_t rowOf(online::UpdateKind kind) const
    {
        for (const auto& [key, update] : page->Rows())
            if (update->kind() == kind)
                return key;
        return -1;
    }
    size_t requestCount()
    {
        std::lock_guard lock(requestsMutex);
        return requests.size();
    }
    // Copies one stored area out of the simulated pedal through inspect, so the test compares
    // plain bytes.
    std::vector<uint8_t> area(int index)
    {
        return pedal->inspect([&](sim::PedalDevice& d) {
            const auto& a = d.area(index);
            return std::vector<uint8_t>(a.begin(), a.end());
        });
    }

    QTemporaryDir dir;
    framework::BuiltInSkinLoader skins{skins::tunedeckPixels};
    platform::gui::QtVectorPainter painter;
    std::unique_ptr<platform::SettingsStore> settings;
    Catalog catalog;
    std::mutex requestsMutex;
    std::vector<std::pair<std::string, std::string>> requests;
    std::unique_ptr<ReplyServer> server;
    std::shared_ptr<sim::SharedPedal> pedal;
    std::unique_ptr<framework::CWin32Panel> panel;
    platform::gui::HostWindow* host = nullptr;
    TunedeckEditor* editor = nullptr;
    CBackPage* page = nullptr;
    platform::HotplugCallback notify;
    std::vector<std::string> opened;
};

// The largest lateness of a 10 ms timer on the window thread while it runs:
// how long the window could not repaint or take a click.
class WindowThreadWatch {
public:
    // Each tick adds how much later than 10 ms it came after the previous one. For example, ticks
    // at 10 and 480 ms give a lateness of 460 ms. The first tick is measured from the moment the
    // clock starts.
    WindowThreadWatch()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last - 10);
            m_last = now;
        });
        m_timer.start(10);
    }
    qint64 longestMs() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Sends a text command to the simulated pedal and fails the test if the pedal rejects it. An
// ASSERT inside this void helper returns only from the helper.
void control(sim::SharedPedal& pedal, const char* command)
{
    bool ok = false;
    pedal.control(command, ok);
    ASSERT_TRUE(ok) << command;
}

TEST_F(MainScreenTest, ControlsSitWhereThePagePlacesThem)
{
    open();
    // Rectangles are left, top, right, bottom. The apply and account buttons are checked only by
    // their top-left corner.
    struct Case {
        const char* what;
        toolkit::CCPageObject* object;
        CCRect rect;
    } cases[] = {
        {"close", page->closeButton, {613, 4, 643, 34}},
        {"model picture", page->modelPicture, {19, 65, 59, 105}},
        {"logo", page->logoPicture, {61, 65, 201, 105}},
        {"firmware line", page->firmwareLine, {29, 120, 194, 136}},
        {"desktop version", page->desktopVersionLine, {29, 136, 194, 152}},
        {"hardware line", page->hardwareLine, {29, 152, 194, 168}},
        {"updates", page->updatesTable, {29, 235, 599, 344}},
        {"refresh", page->refreshButton, {513, 38, 533, 58}},
        {"account line", page->accountLine, {155, 19, 400, 35}},
        {"status line", page->statusLine, {46, 405, 616, 421}},
        {"status icon", page->statusIcon, {23, 404, 43, 424}},
        {"help link 3", page->helpLinkButtons[3], {222, 123, 477, 139}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->rect, c.rect) << c.what;
    EXPECT_EQ(page->applyButton->rect.left, 19);
    EXPECT_EQ(page->applyButton->rect.top, 366);
    EXPECT_EQ(page->accountButton->rect.left, 19);
    EXPECT_EQ(page->accountButton->rect.top, 16);
    // Built from kVersionMajor, kVersionMinor and kVersionPatch (1, 0, 3), with the patch shown as
    // two digits.
    EXPECT_EQ(text(page->desktopVersionLine), "Desktop Version:   1.0.03");
}

TEST_F(MainScreenTest, ArrivingPedalShowsItsVersionsAndTheOfferedUpdates)
{
    open();
    waitForOffer();
    EXPECT_NE(text(page->firmwareLine).find("Firmware Version:"), std::string::npos) << text(page->firmwareLine);
    EXPECT_FALSE(text(page->hardwareLine).empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(page->statusLine) == catalog.statusMessage; }, 5000))
        << text(page->statusLine);
    EXPECT_TRUE(page->modelPicture->HasImage());
    EXPECT_TRUE(page->logoPicture->HasImage());
    EXPECT_TRUE(page->statusIcon->HasImage());
    // The notice has no tick box and cannot be applied; the others have one.
    auto* table = page->updatesTable;
    EXPECT_EQ(table->Row(rowOf(online::UpdateKind::Notice))->TickBox(), nullptr);
    EXPECT_NE(table->Row(rowOf(online::UpdateKind::Config))->TickBox(), nullptr);
    EXPECT_EQ(page->applyButton->enabled, 0) << "nothing ticked";
    // A help link without a label is skipped; each button opens its own entry.
    EXPECT_TRUE(page->helpLinkButtons[0]->visible);
    EXPECT_EQ(page->helpLinkButtons[1]->Text(), "Support");
    EXPECT_EQ(page->helpLinkButtons[2]->Text(), "Local file");
    EXPECT_FALSE(page->helpLinkButtons[3]->visible);
    // A link the server gave that is no web or mail address opens nothing.
    QTest::mouseClick(surface(), Qt::LeftButton, {}, centre(page->helpLinkButtons[2]->rect));
    // The earlier click on the non-web link must open nothing, so `opened` is still empty when the
    // Support button is pressed.
    QTest::mousePress(surface(), Qt::LeftButton, {}, centre(page->helpLinkButtons[1]->rect));
    EXPECT_TRUE(opened.empty()) << "nothing opens until the button is released";
    QTest::mouseRelease(surface(), Qt::LeftButton, {}, centre(page->helpLinkButtons[1]->rect));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://localhost/support"}));
}

TEST_F(MainScreenTest, TickingEnablesApplyAndApplyingWritesTheConfiguration)
{
    open();
    waitForOffer();
    auto* table = page->updatesTable;
    const int16_t config = rowOf(online::UpdateKind::Config);
    const int16_t tempo = rowOf(online::UpdateKind::TempoMap);
    click(centre(table->Row(config)->TickBox()->rect));
    EXPECT_EQ(table->RowTicked(config), 1);
    EXPECT_EQ(page->applyButton->enabled, 1);

    const size_t before = requestCount();
    click(centre(page->applyButton->rect));
    // Applying disables the applied row at once, before the pedal write has finished; the write
    // itself is awaited through pedalBusy below.
    EXPECT_FALSE(table->RowEnabled(config)) << "an applied row is disabled";
    EXPECT_TRUE(table->RowEnabled(tempo));
    EXPECT_EQ(page->applyButton->enabled, 0) << "no enabled row is ticked any more";
    // The configuration of the catalog is now in the pedal's first area.
    std::vector<uint8_t> payload;
    for (const auto& [key, update] : page->Rows())
        if (key == config)
            payload = update->bytes;
    ASSERT_FALSE(payload.empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->process()->pedalBusy(); }, 10000));
    const auto stored = area(0);
    ASSERT_GE(stored.size(), payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), stored.begin()));

    // Refresh asks the service again.
    click(centre(page->refreshButton->rect));
    // `before` was taken before Apply, so any later request counts, whether it came from the apply
    // or from the refresh.
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestCount() > before; }, 5000));
}

TEST_F(MainScreenTest, LoginPanelStoresAndForgetsTheCredentials)
{
    open();
    waitForOffer();
    click(centre(page->accountButton->rect));
    CLoginPanel* login = editor->loginPanel();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->rect.left, 65);
    EXPECT_EQ(login->rect.top, 117);
    // A fresh panel shows the email hint as its text and an empty password, and "remember" starts
    // off because nothing is stored yet.
    EXPECT_EQ(login->emailField->Text(), CLoginPanel::kEmailHint);
    EXPECT_EQ(login->passwordField->Text(), "");
    EXPECT_FALSE(login->Remember());

    typeInto(login->emailField, "ann@example.org");
    typeInto(login->passwordField, "s3cret");
    EXPECT_EQ(login->passwordField->password, 1);
    click(centre(login->rememberSwitch->rect));
    EXPECT_TRUE(login->Remember());
    const size_t before = requestCount();
    click(centre(login->okButton->rect));
    // OK hands the sign-in to the coordinator and the panel closes at a later poll, so the test
    // waits rather than checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->loginPanel() == nullptr; }, 2000)) << "closed at the next poll";
    const online::Credentials stored = online::readStoredCredentials(*settings);
    EXPECT_EQ(stored.username, "ann@example.org");
    EXPECT_EQ(stored.password, "s3cret");
    ASSERT_TRUE(QTest::qWaitFor([&] { return requestCount() > before; }, 5000));
    {
        std::lock_guard lock(requestsMutex);
        // The last request body carries both credentials as adjacent JSON fields, in this order.
        EXPECT_NE(requests.back().second.find(R"("username":"ann@example.org","password":"s3cret")"), std::string::npos)
            << requests.back().second;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(page->accountLine) == "ann@example.org"; }, 5000));

    // Opened again it shows them; switching "remember" off forgets them.
    click(centre(page->accountButton->rect));
    login = editor->loginPanel();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(login->emailField->Text(), "ann@example.org");
    EXPECT_TRUE(login->Remember());
    click(centre(login->rememberSwitch->rect));
    click(centre(login->okButton->rect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->loginPanel() == nullptr; }, 2000));
    // Once "remember" is switched off and OK is pressed, neither stored account value can be read
    // back from the settings.
    EXPECT_FALSE(settings->getBinary(online::kProgramKey, "bUSER"));
    EXPECT_FALSE(settings->getBinary(online::kProgramKey, "bPASS"));
}

TEST_F(MainScreenTest, AClickOutsideClosesTheLoginPanelAndCancelToo)
{
    open();
    click(centre(page->accountButton->rect));
    ASSERT_NE(editor->loginPanel(), nullptr);
    click(QPoint(95, 177)); // on the panel's background: stays
    EXPECT_NE(editor->loginPanel(), nullptr);
    click(QPoint(20, 420)); // outside
    // An outside click closes the panel at once and stores nothing. Cancel goes through the
    // coordinator instead, and the test waits for it.
    EXPECT_EQ(editor->loginPanel(), nullptr);
    EXPECT_FALSE(settings->getBinary(online::kProgramKey, "bUSER"));

    click(centre(page->accountButton->rect));
    ASSERT_NE(editor->loginPanel(), nullptr);
    click(centre(editor->loginPanel()->cancelButton->rect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->loginPanel() == nullptr; }, 2000));
}

TEST_F(MainScreenTest, UnpluggingEmptiesThePage)
{
    open();
    waitForOffer();
    bool ok = false;
    pedal->control("unplug", ok);
    ASSERT_TRUE(ok);
    notify(); // the hot-plug notifier's thread would say so
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(page->firmwareLine) == "Device not connected"; }, 5000));
    EXPECT_EQ(page->updatesTable->RowCount(), 0);
    EXPECT_EQ(text(page->hardwareLine), "");
    EXPECT_EQ(text(page->statusLine), "");
    EXPECT_FALSE(page->modelPicture->HasImage());
    EXPECT_FALSE(page->helpLinkButtons[0]->visible);
}

TEST_F(MainScreenTest, AnIdlePageRunsNoTimerAndStillShowsADeviceChange)
{
    open();
    waitForOffer();
    // The unplug must wake the poll from a state where neither timer runs. After each step the
    // page must settle back to idle, and the plug must bring the offer back.
    waitUntilIdle();
    bool ok = false;
    pedal->control("unplug", ok);
    ASSERT_TRUE(ok);
    notify();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(page->firmwareLine) == "Device not connected"; }, 5000));
    waitUntilIdle();
    pedal->control("plug", ok);
    notify();
    waitForOffer();
    waitUntilIdle();
}

TEST_F(MainScreenTest, PushedStatusTextIsClearedAfterFiveSeconds)
{
    open();
    waitForOffer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !text(page->statusLine).empty(); }, 5000));
    waitUntilIdle();
    // A status text pushed from outside the coordinator, dispatched the way the toolkit delivers
    // messages.
    toolkit::CCMsg pushed(toolkit::kMsgStatusText);
    pushed.data = "Configuration saved";
    editor->Dispatch(pushed);
    EXPECT_EQ(text(page->statusLine), "Configuration saved");
    // The line starts a 5000 ms clearing timer, and since it changed, the refresh timer is armed
    // at kRefreshMs.
    EXPECT_EQ(host->RunningTimer(CBackPage::kStatusTimer), 5000u);
    EXPECT_EQ(host->RunningTimer(framework::CCEditor::kRefreshTimer), framework::CCEditor::kRefreshMs)
        << "the line was redrawn";
    // The window's clock reaching it, as the window delivers it.
    toolkit::CCMsg due(toolkit::kMsgTimer, static_cast<int32_t>(CBackPage::kStatusTimer));
    // Dispatching the timer message stands in for the window's clock, so the test need not wait
    // five seconds.
    editor->Dispatch(due);
    EXPECT_EQ(text(page->statusLine), "");
}

TEST_F(MainScreenTest, BackgroundPressMovesTheWindowAndTheCloseButtonEndsIt)
{
    open();
    // A press on empty background counts as a system move request; the move itself is then made
    // with MoveTo.
    click(QPoint(320, 212));
    EXPECT_EQ(surface()->SystemMoveRequests(), 1);
    host->MoveTo(140, 90);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->Frame().left == 140; }, 2000));
    click(centre(page->closeButton->rect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->destroying; }, 2000));
    // The position is stored as one word, top in the high 16 bits and left in the low 16: 90 and
    // 140 give 90 × 65536 + 140 = 5898380.
    EXPECT_EQ(settings->getDword(online::kProgramKey, "MainWindow_p"), (90u << 16) | 140u);
}

TEST_F(MainScreenTest, ASilentPedalNeitherFreezesTheWindowNorHoldsItsClose)
{
    // Set before open(), so the very first probe already meets a pedal that never answers.
    control(*pedal, "fault silent");
    open();
    // The identity is asked for again and again, on the pedal's thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->process()->pedalBusy(); }, 5000));
    EXPECT_EQ(text(page->statusLine), online::pedal_messages::kReading);
    // The watch starts only once the pedal is busy, so all 1.5 s it measures are spent waiting on
    // the pedal. Any gap over 500 ms would mean the window thread was blocked.
    WindowThreadWatch watch;
    QTest::qWait(1500);
    EXPECT_LT(watch.longestMs(), 500) << "the window thread waited on the pedal";
    EXPECT_TRUE(editor->process()->pedalBusy());

    QElapsedTimer closing;
    closing.start();
    click(centre(page->closeButton->rect));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->destroying; }, 2000));
    // The close has to finish within a second even though the pedal still has not answered.
    EXPECT_LT(closing.elapsed(), 1000);
}

TEST_F(MainScreenTest, AnUnplugWhileTheHandoffErrorBoxIsOpenIsTakenUpAfterIt)
{
    // A mandatory firmware update with no updater to run it: the poll that
    // takes the reply opens the error box, which says to reconnect the pedal.
    catalog.updates = {{"*", "*", "firmware", true, "4B454C424958465701020304", "2.0", "New firmware"}};
    // The server is rebuilt so that it serves the replaced catalog, and this happens before open()
    // so that the first reply already holds it.
    server = std::make_unique<ReplyServer>(ReplyServer::Options{}, catalogReply(catalog),
                                           [](const std::string&, const std::string&, const std::string&) {});
    open();
    std::string boxText, firmwareLineInBox;
    bool answered = false;
    QTimer boxWatch;
    // Looks for the modal box every 20 ms. The check on boxText makes the unplug, the notify and
    // the scheduled answer happen only once.
    QObject::connect(&boxWatch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !boxText.empty())
            return;
        boxText = box->text().toStdString();
        // The user follows the box's advice at once; the box stays open
        // for a while, through several polls and the device change.
        control(*pedal, "unplug");
        notify();
        // The box is answered 800 ms later, and the firmware line is read just before that, while
        // the box is still open.
        QTimer::singleShot(800, box, [&, box] {
            firmwareLineInBox = text(page->firmwareLine);
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            answered = true;
        });
    });
    boxWatch.start(20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answered; }, 15000)) << "no error box";
    EXPECT_EQ(boxText, online::firmware_messages::kUpdaterFailed);
    // The device change must wait until the box has closed, and must still be taken up after it
    // closes.
    EXPECT_NE(firmwareLineInBox, "Device not connected") << "the device change ran inside the box";
    ASSERT_TRUE(QTest::qWaitFor([&] { return text(page->firmwareLine) == "Device not connected"; }, 5000))
        << "the device change was lost: " << text(page->firmwareLine);
    EXPECT_EQ(page->updatesTable->RowCount(), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // The QApplication is made first because the fixtures open real windows; it takes Qt's own
    // arguments before gtest parses the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
