// The host window, its editor and the effect object on the offscreen
// platform: placement and the remembered position, the magenta shape, moves
// by the background, device changes on the window thread, the timers and the
// shutdown order. Run at scale 1 and again with QT_SCALE_FACTOR=2.
#include "platform/gui/HostWindow.h"
#include "framework/CAudioEffect.h"
#include "framework/CCEditor.h"
#include "framework/CWin32Panel.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/settings/SettingsStore.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCToolkit.h"
#include "toolkit/tests/RecordingWindow.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace framework;
using toolkit::CCMouseMsg;
using toolkit::CCMsg;
using toolkit::CCRect;

// Settings key under which the panel keeps its values, in a settings file private to each test.
constexpr const char* kKey = "SOFTWARE\\Quorvane Zorada\\Test\\1.00";
constexpr uint32_t kMagenta = 0xFFFF00FFu;

// Records the order of destructions and the quit; cleared in SetUp and compared in the shutdown
// test.
std::vector<std::string> g_journal;

// Stands for something the editor owns: its destructor marks in the journal when the editor's
// members are destroyed.
struct Owned {
    ~Owned() { g_journal.push_back("owned by the editor"); }
};

// Claims presses in its rectangle and reports its id with value 1 on release.
struct Button : toolkit::CCPageObject {
    Button(const CCRect& r, uint32_t buttonId) : CCPageObject(r, buttonId) {}
    // A press query inside the rectangle claims the press by setting sender, and the
    // background-press test shows that a claimed press starts no window move. A left-up inside
    // bubbles kMsgValueChanged with the button's id and value 1 up the page.
    bool HandleMouse(CCMouseMsg& m) override
    {
        if (!rect.Contains(m.x, m.y))
            return false;
        if (m.type == toolkit::kMsgPressQuery) {
            m.sender = this;
            return true;
        }
        if (m.type == toolkit::kMsgLeftUp) {
            CCMsg changed(toolkit::kMsgValueChanged, static_cast<int32_t>(id), 1);
            changed.sender = this;
            BubbleUp(changed);
            return true;
        }
        // A left-down inside is handled; any other message inside is not.
        return m.type == toolkit::kMsgLeftDown;
    }
};

class TestEditor : public CCEditor {
public:
    // The wake test expects the running poll timer to report 30 for this editor.
    explicit TestEditor(CAudioEffect& effect) : CCEditor(effect, 30) {}
    // A destructor body runs before the members are destroyed, so "editor" reaches the journal
    // before the entry from Owned.
    ~TestEditor() override { g_journal.push_back("editor"); }

    // Builds one page showing image 200 over the whole editor, with a close button at its top
    // right. It then makes the editor drawable, turns the wheel on and wakes the poll once.
    // contents counts the runs, and the tests expect exactly one.
    void createContent() override
    {
        auto* page = new toolkit::CCPage(101, {0, 0, kWidth, kHeight}, 200);
        AddChild(page);
        // The click at (610, 15) used by the tests lands inside this rectangle.
        page->AddChild(new Button({600, 4, 630, 34}, kCloseCommand));
        SetDrawable(true);
        m_wheelEnabled = true;
        wakePoll();
        ++contents;
    }
    // Records the thread of each probe, so the test can check that it is the window thread.
    void deviceNodesChanged() override { probeThreads.push_back(std::this_thread::get_id()); }
    bool HandleManagerMessage(CCMsg& msg) override
    {
        // Counts only refresh-timer ticks, then lets the base editor handle every message as
        // usual.
        if (msg.type == toolkit::kMsgTimer && msg.param1 == static_cast<int32_t>(kRefreshTimer))
            ++refreshTicks;
        return CCEditor::HandleManagerMessage(msg);
    }

    int contents = 0, polls = 0, refreshTicks = 0;
    // What pollHasWork answers: set by the test, read on the window thread.
    std::atomic<bool> work{false};
    std::vector<std::thread::id> probeThreads;
    std::unique_ptr<Owned> owned = std::make_unique<Owned>();

protected:
    void onPoll() override { ++polls; }
    // Atomic because the test thread writes it while the window thread reads it here.
    bool pollHasWork() const override { return work.load(); }
};

// Hands the test the notifier's callback instead of watching real devices.
struct FakeNotifier : platform::HotplugNotifier {};

class HostWindowTest : public ::testing::Test {
protected:
    // Registers the page image at scales 1 and 2 so the tests run under either device scale. SetUp
    // then starts the toolkit with the memory loader and painter, and opens settings in a file
    // inside a fresh temporary directory, so each test starts with no stored position.
    void SetUp() override
    {
        g_journal.clear();
        // The page: one colour, with a magenta corner where the window is cut away.
        for (int scale : {1, 2}) {
            auto image = toolkit::testing::SolidImage(640 * scale, 440 * scale, 0xFF30507Au, false);
            for (int y = 0; y < 12 * scale; ++y)
                for (int x = 0; x < 12 * scale; ++x)
                    image.pixels[static_cast<size_t>(y) * 640 * scale + x] = kMagenta;
            loader.Put(200, scale, image);
        }
        toolkit::ToolkitStart({&loader, &painter});
        settings = std::make_unique<platform::SettingsStore>(dir.filePath("registry.reg").toStdString());
    }
    void TearDown() override
    {
        // The panel goes first, then deferred Qt deletions run, so window objects queued for
        // deletion are destroyed before the toolkit stops.
        panel.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        toolkit::ToolkitStop();
    }

    // An empty factory is replaced by one that makes a TestEditor and remembers it in lastEditor.
    // The hotplug starter and the quit function are replaced, so no devices are watched and the
    // shutdown only records its exit code and a journal entry.
    std::unique_ptr<CWin32Panel> makePanel(EditorFactory factory = {})
    {
        if (!factory)
            factory = [this](CAudioEffect& effect) {
                auto editor = std::make_unique<TestEditor>(effect);
                lastEditor = editor.get();
                return editor;
            };
        auto p = std::make_unique<CWin32Panel>(*settings, ProgramWindow{kKey, "Test Window", "Test-Window-Class"},
                                               std::move(factory));
        p->setHotplugStarter([this](platform::HotplugCallback cb) {
            notify = std::move(cb);
            return std::make_unique<FakeNotifier>();
        });
        p->setQuit([this](int code) {
            quitCodes.push_back(code);
            g_journal.push_back("quit");
        });
        return p;
    }

    // Assigning to panel destroys any earlier panel before the new window is created; the function
    // then waits until the top-level window is exposed.
    platform::gui::HostWindow* open()
    {
        panel = makePanel();
        platform::gui::HostWindow* host = panel->createMainWindow();
        EXPECT_NE(host, nullptr);
        if (host) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(host->Surface()->window()));
        }
        return host;
    }

    QWidget* surface() const { return panel->window()->Surface(); }
    // A press and a release at the same point on the surface, in logical coordinates.
    void click(QPoint at)
    {
        QTest::mousePress(surface(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(surface(), Qt::LeftButton, {}, at);
    }

    QTemporaryDir dir;
    toolkit::testing::MemoryLoader loader;
    platform::gui::QtVectorPainter painter;
    std::unique_ptr<platform::SettingsStore> settings;
    std::unique_ptr<CWin32Panel> panel;
    TestEditor* lastEditor = nullptr;
    platform::HotplugCallback notify;
    std::vector<int> quitCodes;
};

TEST_F(HostWindowTest, OpensCentredWhenNoPositionIsStored)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    const CCRect screen = host->PrimaryScreen().screen;
    const CCRect frame = host->Frame();
    // The expected place uses the same integer halves as centredOn, on the full screen rather than
    // the usable area.
    EXPECT_EQ(frame.left, screen.left + (screen.Width() - 640) / 2);
    EXPECT_EQ(frame.top, screen.top + (screen.Height() - 440) / 2);
    EXPECT_EQ(frame.Width(), 640);
    EXPECT_EQ(frame.Height(), 440);
    QWidget* top = surface()->window();
    EXPECT_EQ(top->windowTitle(), QStringLiteral("Test Window"));
    EXPECT_EQ(top->objectName(), QStringLiteral("Test-Window-Class"));
    EXPECT_TRUE(top->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(lastEditor->contents, 1);
}

TEST_F(HostWindowTest, StoredPositionIsBroughtBackIntoTheUsableArea)
{
    struct Case {
        int16_t left, top;
        bool pastRight;
        int expectLeft, expectTop;
    };
    // -20 moves to the usable area's left edge. 5000 reaches past the right edge, so the window
    // ends one pixel before it and expectLeft is not used. (150, 60) lies inside and stays. Each
    // position is packed top-high, left-low, and passes through uint16_t so that negatives keep
    // their 16-bit pattern.
    for (const Case c : {Case{-20, 30, false, 0, 30}, Case{5000, 30, true, 0, 30}, Case{150, 60, false, 150, 60}}) {
        settings->setDword(kKey, "MainWindow_p",
                           (static_cast<uint32_t>(static_cast<uint16_t>(c.top)) << 16) | static_cast<uint16_t>(c.left));
        auto* host = open();
        ASSERT_NE(host, nullptr);
        const CCRect area = host->PrimaryScreen().available;
        const CCRect frame = host->Frame();
        EXPECT_EQ(frame.left, c.pastRight ? area.right - 640 - 1 : area.left + c.expectLeft) << c.left;
        EXPECT_EQ(frame.top, area.top + c.expectTop) << c.left;
        panel.reset();
    }
}

TEST_F(HostWindowTest, PositionWrittenAtShutdownIsReadAtTheNextStart)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    host->MoveTo(123, 77);
    // The move is waited for because the frame follows the window system asynchronously.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->Frame().left == 123; }, 2000));
    // The close button posts the close; the event loop delivers it.
    click(QPoint(610, 15));
    // The close runs only when the event loop delivers the posted close, so the test waits for
    // destroying.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->destroying; }, 2000));
    // The stored form of left 123 and top 77: 77 in the upper 16 bits, 123 in the lower.
    EXPECT_EQ(settings->getDword(kKey, "MainWindow_p"), (77u << 16) | 123u);
    EXPECT_EQ(quitCodes, (std::vector<int>{0}));
    EXPECT_EQ(g_journal, (std::vector<std::string>{"editor", "owned by the editor", "quit"}))
        << "the effect deletes its editor, which deletes what it owns, before the loop ends";
    // No editor instance survives the shutdown.
    EXPECT_EQ(CCEditor::instanceCount(), 0);

    panel.reset();
    // A fresh panel reads the value written at the previous shutdown.
    host = open();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->Frame().left, 123);
    EXPECT_EQ(host->Frame().top, 77);
}

TEST_F(HostWindowTest, MagentaPixelsAreCutOutOfTheWindow)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    const QRegion shape = surface()->window()->mask();
    // The magenta corner covers logical pixels 0 to 11, so (11, 11) is the last pixel cut out and
    // (12, 12) is the first page pixel kept.
    EXPECT_FALSE(shape.contains(QPoint(5, 5))) << "the magenta corner is not part of the window";
    EXPECT_FALSE(shape.contains(QPoint(11, 11)));
    EXPECT_TRUE(shape.contains(QPoint(12, 12)));
    EXPECT_TRUE(shape.contains(QPoint(639, 439)));

    const QString file = dir.filePath("shown.png");
    ASSERT_TRUE(host->SaveSnapshot(file.toStdString()));
    QImage picture(file);
    // The snapshot is in device pixels: 1280 wide at scale 2 gives s = 2, which must match the
    // surface's device scale.
    const int s = picture.width() / 640;
    EXPECT_EQ(s, static_cast<platform::gui::SurfaceWindow*>(surface())->DeviceScale());
    // A cut-out pixel is fully transparent, while a pixel inside the page keeps the page's colour.
    EXPECT_EQ(qAlpha(picture.pixel(3 * s, 3 * s)), 0);
    EXPECT_EQ(picture.pixel(300 * s, 200 * s), qRgb(0x30, 0x50, 0x7A));
}

TEST_F(HostWindowTest, PressOnTheBackgroundMovesTheWindowAndAButtonPressDoesNot)
{
    ASSERT_NE(open(), nullptr);
    auto* s = static_cast<platform::gui::SurfaceWindow*>(surface());
    // A click on the background asks the window system for exactly one move. A press on the button
    // is claimed, so the count stays at 1.
    click(QPoint(300, 300));
    EXPECT_EQ(s->SystemMoveRequests(), 1);
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(610, 15)); // claimed by the button
    EXPECT_EQ(s->SystemMoveRequests(), 1);
}

TEST_F(HostWindowTest, EachDeviceChangeIsOneProbeOnTheWindowThread)
{
    ASSERT_NE(open(), nullptr);
    ASSERT_TRUE(notify);
    // The callback is called from another thread, as a real notifier would call it; each call must
    // become one probe on the test's own thread, which runs the event loop.
    std::thread watcher([&] {
        for (int i = 0; i < 3; ++i)
            notify();
    });
    watcher.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastEditor->probeThreads.size() == 3; }, 2000));
    // The extra wait checks that no fourth probe follows.
    QTest::qWait(50);
    EXPECT_EQ(lastEditor->probeThreads.size(), 3u);
    for (auto id : lastEditor->probeThreads)
        EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(HostWindowTest, AnIdleWindowRunsNoTimer)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    // The first frame is drawn and the first poll finds nothing to do.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A reported period of 0 means the timer is stopped.
            return host->RunningTimer(CCEditor::kRefreshTimer) == 0 && host->RunningTimer(CCEditor::kPollTimer) == 0;
        },
        3000));
    EXPECT_GE(lastEditor->polls, 1);
    const int polls = lastEditor->polls, ticks = lastEditor->refreshTicks;
    QTest::qWait(200); // ten refresh periods, more than six poll periods
    EXPECT_EQ(lastEditor->polls, polls);
    EXPECT_EQ(lastEditor->refreshTicks, ticks);
}

TEST_F(HostWindowTest, AWakeFromAnotherThreadRunsThePollUntilItsWorkIsDone)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kPollTimer) == 0; }, 3000));
    // The waker is taken while the window exists, so that it can be used from another thread and
    // after the close.
    const std::function<void()> wake = lastEditor->pollWaker();
    lastEditor->work = true;
    std::thread([&] { wake(); }).join();
    // A wake from another thread starts the poll timer at 30 because pollHasWork now answers true.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kPollTimer) == 30; }, 2000));
    const int polls = lastEditor->polls;
    // The poll keeps running while work stays true; three more polls are required before work is
    // cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastEditor->polls >= polls + 3; }, 2000)) << "it runs while there is work";
    lastEditor->work = false;
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kPollTimer) == 0; }, 2000));

    // Kept by a thread past the window's end, the waker does nothing.
    panel->OnCloseRequest();
    std::thread([&] { wake(); }).join();
    // Runs anything the late wake may have posted; the test only requires that this completes.
    QCoreApplication::processEvents();
}

TEST_F(HostWindowTest, ARedrawRunsTheRefreshTimerUntilThePageIsClean)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kRefreshTimer) == 0; }, 3000));
    const int ticks = lastEditor->refreshTicks;
    lastEditor->firstChild->Invalidate(false);
    // Invalidating the page starts the refresh timer at once, before any event is processed.
    EXPECT_EQ(host->RunningTimer(CCEditor::kRefreshTimer), CCEditor::kRefreshMs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kRefreshTimer) == 0; }, 2000));
    EXPECT_GE(lastEditor->refreshTicks, ticks + 1);
}

TEST_F(HostWindowTest, AFadeReachesItsTargetWithTheRefreshTimerRunningThenStops)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kRefreshTimer) == 0; }, 3000));
    toolkit::CCPageObject* button = lastEditor->firstChild->firstChild;
    ASSERT_NE(button, nullptr);
    const int ticks = lastEditor->refreshTicks;
    {
        toolkit::CCPageLock lock(*lastEditor);
        lastEditor->FadeTo(button, 55, 10, 0); // 200 steps of 1 ms
    }
    // The fade marks the button as animating as soon as it starts.
    EXPECT_TRUE(button->animating);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kRefreshTimer) == CCEditor::kRefreshMs; }, 500))
        << "the first step armed it";
    // The fade ends exactly on its target alpha of 55.
    ASSERT_TRUE(QTest::qWaitFor([&] { return button->alpha == 55; }, 2000));
    EXPECT_GE(lastEditor->refreshTicks, ticks + 5) << "the refresh timer ticks while the fade runs";
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->RunningTimer(CCEditor::kRefreshTimer) == 0; }, 2000));
}

TEST_F(HostWindowTest, ActivationRaisesTheWindow)
{
    auto* host = open();
    ASSERT_NE(host, nullptr);
    surface()->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(surface()->window()));
    // Activating the window counts at least one raise of the host.
    EXPECT_GE(host->Raises(), 1);
}

TEST_F(HostWindowTest, AnEffectThatCannotBeMadeLeavesTheWindowWithoutContent)
{
    // This factory throws inside the effect's construction; createMainWindow catches it and still
    // returns a shown window.
    panel = makePanel([](CAudioEffect&) -> std::unique_ptr<CCEditor> { throw std::runtime_error("no memory"); });
    platform::gui::HostWindow* host = panel->createMainWindow();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->IsShown());
    EXPECT_EQ(panel->effect(), nullptr);
    EXPECT_EQ(panel->editor(), nullptr);
    panel->deviceNodesChanged(); // nothing to probe with, and no crash
    panel->OnCloseRequest();
    // The close still reaches the quit function exactly once, with code 0, even without an effect.
    EXPECT_EQ(quitCodes, (std::vector<int>{0}));
}

TEST_F(HostWindowTest, FastPlotsFollowTheSetting)
{
    settings->setDword(kKey, "EnableFastPlots", 1);
    ASSERT_NE(open(), nullptr);
    EXPECT_TRUE(toolkit::FastPlots());
    // Fast plots are a toolkit-wide setting, so they are switched back off for the tests that
    // follow.
    toolkit::SetFastPlots(false);
}

} // namespace

int main(int argc, char** argv)
{
    // A QApplication must exist before any test creates a widget; Google Test then reads its own
    // flags from the same arguments.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
