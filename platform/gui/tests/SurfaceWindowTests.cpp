// The surface window under the offscreen platform: real Qt input turned
// into toolkit messages, timers, fades, text, PNG skins, boxes and the edit
// box. Run at scale 1 and again with QT_SCALE_FACTOR=2.
#include "platform/gui/PngBitmapLoader.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/gui/tests/GuiScale.h"
#include "platform/gui/tests/LiveWindow.h"
#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace toolkit;
using platform::gui::PngBitmapLoader;
using platform::gui::QtVectorPainter;
using platform::gui::SurfaceWindow;

// Mouse messages log their position; other messages log 0, 0.
struct Seen {
    uint16_t type;
    int32_t x, y, param1, param2;
};

// Covers the page, logs every message; claims presses in its upper-left part.
struct Recorder : CCPageObject {
    // The same 200 x 150 area the fixture's page manager covers, so every point in the window
    // reaches the recorder.
    explicit Recorder(std::vector<Seen>& l) : CCPageObject({0, 0, 200, 150}), log(l) {}
    std::vector<Seen>& log;
    bool HandleMouse(CCMouseMsg& m) override
    {
        // Moves are left out, so pointer motion caused by the tests does not enter the expected
        // sequences.
        if (m.type != kMsgMouseMove)
            log.push_back({m.type, m.x, m.y, m.param1, m.param2});
        // Only presses with x and y below 50 are claimed, by setting sender; the system-move test
        // relies on (120, 100) staying unclaimed.
        if (m.type == kMsgPressQuery && m.x < 50 && m.y < 50) {
            m.sender = this;
            return true;
        }
        return false;
    }
    bool HandleMessage(CCMsg& m) override
    {
        // Redraws are left out, since how many come depends on painting.
        if (m.type != kMsgRedraw)
            log.push_back({m.type, 0, 0, m.param1, m.param2});
        return false;
    }
    // Opaque (30, 40, 50) over the whole area: the colour the back-buffer test samples, and
    // 0xFF1E2832 in the text test.
    void Draw(CCDrawContext& ctx) override { ctx.FillArea({30, 40, 50, 255}, {0, 0, 199, 149}); }
};

// Types alone, in order, so whole sequences can be compared at once.
std::vector<uint16_t> Types(const std::vector<Seen>& log)
{
    std::vector<uint16_t> t;
    for (const Seen& s : log)
        t.push_back(s.type);
    return t;
}

// Each test gets a fresh toolkit, page manager and live window; the loader reads skins from a
// temporary folder the tests fill with PNGs.
class SurfaceWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The toolkit is started before the manager is built; TearDown undoes this in reverse
        // order.
        ToolkitStart({&loader, &painter});
        manager = std::make_unique<CCPageManager>(CCRect{0, 0, 200, 150});
        recorder = new Recorder(log);
        manager->AddChild(recorder);
        window = OpenLiveWindow(*manager);
        ASSERT_NE(window, nullptr);
        // Messages sent while the window was opening are dropped, so each test sees only what it
        // caused.
        log.clear();
    }
    void TearDown() override
    {
        // The window goes before the manager it was built on, and both before ToolkitStop.
        window.reset();
        manager.reset();
        ToolkitStop();
    }

    // Fields are built in declaration order; skins must precede loader, whose folder list is taken
    // from skins.path().
    QTemporaryDir skins;
    PngBitmapLoader loader{{skins.path().toStdString()}};
    QtVectorPainter painter;
    std::vector<Seen> log;
    Recorder* recorder = nullptr;
    std::unique_ptr<CCPageManager> manager;
    std::unique_ptr<SurfaceWindow> window;
};

// At scale 2 the back buffer is 400 device pixels wide while the window stays 200 wide, and
// logical (10, 10) is read at (20, 20) of the grab.
TEST_F(SurfaceWindowTest, BackBufferHoldsDevicePixels)
{
    EXPECT_EQ(window->DeviceScale(), ExpectedScale());
    EXPECT_EQ(window->BackBuffer().Target()->Width(), 200 * ExpectedScale());
    EXPECT_EQ(window->width(), 200) << "the window keeps the page's logical size";
    const QImage shown = window->grab().toImage();
    EXPECT_EQ(shown.pixel(10 * ExpectedScale(), 10 * ExpectedScale()), qRgb(30, 40, 50));
}

TEST_F(SurfaceWindowTest, ClaimedLeftPressReleaseAndDoubleClick)
{
    // Positions arrive in logical pixels: (20, 30) is logged as 20, 30 at either scale.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(21, 31));
    EXPECT_EQ(Types(log), (std::vector<uint16_t>{kMsgPressQuery, kMsgLeftDown, kMsgLeftUp}));
    EXPECT_EQ(log[1].x, 20);
    EXPECT_EQ(log[1].y, 30);
    EXPECT_EQ(log[2].x, 21);
    log.clear();
    // A double click as the window system delivers it: the second press
    // arrives as a double-click event.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(20, 30));
    QMouseEvent dclick(QEvent::MouseButtonDblClick, QPointF(20, 30), QPointF(window->mapToGlobal(QPoint(20, 30))),
                       Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dclick);
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(20, 30));
    // The double click gives LeftDoubleClick with no press query or LeftDown before it; every
    // press here lands in the claimed corner, so no system move is asked for.
    EXPECT_EQ(Types(log),
              (std::vector<uint16_t>{kMsgPressQuery, kMsgLeftDown, kMsgLeftUp, kMsgLeftDoubleClick, kMsgLeftUp}));
    EXPECT_EQ(window->SystemMoveRequests(), 0);
}

TEST_F(SurfaceWindowTest, UnclaimedPressAsksForASystemMove)
{
    // (120, 100) lies outside the claimed corner, so only the query is logged, with no LeftDown or
    // LeftUp, and the window asks for one system move.
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(120, 100));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(120, 100));
    EXPECT_EQ(Types(log), (std::vector<uint16_t>{kMsgPressQuery}));
    EXPECT_EQ(window->SystemMoveRequests(), 1);
}

TEST_F(SurfaceWindowTest, RightButtonAndWheel)
{
    // Right-button presses are logged straight away, with no press query first.
    QTest::mousePress(window.get(), Qt::RightButton, {}, QPoint(120, 100));
    QTest::mouseRelease(window.get(), Qt::RightButton, {}, QPoint(120, 100));
    // One notch downwards, an angle delta of -120, with Shift held; the logged position is logical
    // 60, 70.
    QWheelEvent wheel(QPointF(60, 70), QPointF(window->mapToGlobal(QPoint(60, 70))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &wheel);
    ASSERT_EQ(Types(log), (std::vector<uint16_t>{kMsgRightDown, kMsgRightUp, kMsgWheel}));
    EXPECT_EQ(log[2].param2, -120) << "signed wheel delta";
    EXPECT_EQ(log[2].x, 60);
}

TEST_F(SurfaceWindowTest, KeysArriveAsVirtualKeyCodes)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int32_t code;
    } cases[] = {
        {Qt::Key_5, Qt::KeypadModifier, 0x35}, // keypad digit as digit
        {Qt::Key_A, Qt::NoModifier, 65},       {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_Escape, Qt::NoModifier, 27},  {Qt::Key_Delete, Qt::NoModifier, 46},
    };
    // Each click must give exactly a key down and a key up carrying the same code in param1; the
    // keypad modifier does not change the digit's code.
    for (const Case& c : cases) {
        log.clear();
        QTest::keyClick(window.get(), c.key, c.modifiers);
        ASSERT_EQ(Types(log), (std::vector<uint16_t>{kMsgKeyDown, kMsgKeyUp})) << c.code;
        EXPECT_EQ(log[0].param1, c.code);
        EXPECT_EQ(log[1].param1, c.code);
    }
}

TEST_F(SurfaceWindowTest, TimersBelow4097FireOnce)
{
    window->StartTimer(300, 5);
    window->StartTimer(4099, 5);
    // Counts timer messages whose param1 is the given id.
    auto count = [&](int32_t id) {
        int n = 0;
        for (const Seen& s : log)
            n += s.type == kMsgTimer && s.param1 == id;
        return n;
    };
    // Waiting for four firings of 4099 leaves time for 300 to fire again if it repeated, so a
    // count of 1 shows it stopped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(4099) >= 4; }, 5000));
    EXPECT_EQ(count(300), 1);
    window->StopTimer(4099);
}

TEST_F(SurfaceWindowTest, FadeRunsOnTheWindowsTimer)
{
    // Disabling with 48 and enabling again starts a fade; qWaitFor runs the event loop while
    // waiting, and that is where the window's timer moves it on.
    recorder->SetEnabled(false, 48);
    recorder->SetEnabled(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder->alpha == 255; }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager->Animator().IsIdle(); }, 1000));
    EXPECT_FALSE(recorder->animating);
}

TEST_F(SurfaceWindowTest, TextIsDrawnAtDeviceResolution)
{
    // Text goes straight into the back buffer; lit counts pixels differing from the recorder's
    // background, partial those whose low byte lies strictly between 0x32 and 0xF0, blends of
    // white over it. At scale 2 the area is 200 x 60 = 12000 pixels and more than 160 must be lit.
    CCDrawContext& ctx = window->BackBuffer();
    const int s = ExpectedScale();
    ctx.DrawSimpleText("Apply", {60, 60, 160, 90}, {255, 255, 255, 255}, 12, kAlignCentre);
    int lit = 0, partial = 0;
    for (int y = 60 * s; y < 90 * s; ++y)
        for (int x = 60 * s; x < 160 * s; ++x) {
            const uint32_t p = ctx.Target()->At(x, y);
            lit += p != 0xFF1E2832u;
            partial += (p & 0xFF) > 0x32 && (p & 0xFF) < 0xF0;
        }
    EXPECT_GT(lit, 40 * s * s);
    EXPECT_GT(partial, 0) << "anti-aliased edges";
    EXPECT_GT(painter.TextWidth({"Arial", 16, true, false}, "Apply"), 20);
}

TEST_F(SurfaceWindowTest, PngSkinsArePremultipliedAndComeInTwoScales)
{
    // Example of premultiplying: 200 * 128 / 255 is about 100 = 0x64, so the half-transparent grey
    // reads 0x80646464.
    QImage one(4, 2, QImage::Format_ARGB32);
    one.fill(qRgba(200, 200, 200, 128));
    ASSERT_TRUE(one.save(skins.filePath("500.png")));
    QImage two(8, 4, QImage::Format_ARGB32);
    two.fill(qRgba(0, 0, 255, 255));
    ASSERT_TRUE(two.save(skins.filePath("500@2x.png")));
    // The bitmap comes from the cache and is handed back with Release once checked.
    CCBitmap* bitmap = GetBitmapCache()->GetBitmap(500, true);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width, 4);
    EXPECT_EQ(bitmap->Pixels(1).At(0, 0), 0x80646464u);
    ASSERT_TRUE(bitmap->HasScale(2));
    EXPECT_EQ(bitmap->Pixels(2).At(7, 3), 0xFF0000FFu);
    GetBitmapCache()->Release(bitmap);

    CCDecodedImage bad;
    // Data starting like a PNG signature but cut short is refused.
    const uint8_t junk[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
    EXPECT_FALSE(loader.Decode(junk, sizeof junk, bad));
}

TEST_F(SurfaceWindowTest, WarningBoxHasItsTitleAndAnswersOk)
{
    QString title;
    // Warning blocks in the box's modal loop; a zero-delay timer fires inside that loop, reads the
    // title and clicks OK, so Warning returns true.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        title = box->windowTitle();
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_TRUE(manager->Services().Warning("Overwrite?"));
    EXPECT_EQ(title, QStringLiteral(" Warning"));
}

TEST_F(SurfaceWindowTest, PopupMenuAnswersTheChosenItemsId)
{
    std::vector<CCMenuItem> items(3);
    items[0].text = "Low";
    items[0].id = 10;
    items[1].separator = true;
    items[2].text = "High";
    items[2].id = 20;
    items[2].checked = true;
    QStringList shown;
    // Separators are skipped and a checked action is marked with *; choosing the last action with
    // Return makes PopupMenu answer id 20.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                shown << a->text() + (a->isChecked() ? "*" : "");
        menu->setActiveAction(menu->actions().last());
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_EQ(manager->Services().PopupMenu(items, {30, 40}), 20);
    EXPECT_EQ(shown, (QStringList{"Low", "High*"}));
}

TEST_F(SurfaceWindowTest, ProgramCursorComesFromItsPictureOrLeavesThePointer)
{
    // A 16 x 16 white picture saved as 300.png gives kCursorProgram a picture; id 777 has none, so
    // the cursor stays the program's, and revealing after hiding brings back the bitmap cursor.
    QImage arrow(16, 16, QImage::Format_ARGB32);
    arrow.fill(qRgba(255, 255, 255, 255));
    ASSERT_TRUE(arrow.save(skins.filePath("300.png")));
    manager->Services().UseCursor(kCursorHand);
    EXPECT_EQ(window->cursor().shape(), Qt::PointingHandCursor);
    manager->Services().UseCursor(kCursorProgram);
    EXPECT_EQ(window->CursorId(), kCursorProgram);
    EXPECT_EQ(window->cursor().shape(), Qt::BitmapCursor);
    manager->Services().UseCursor(777); // no picture: unchanged
    EXPECT_EQ(window->CursorId(), kCursorProgram);
    manager->Services().HideCursorAt(10, 10);
    EXPECT_EQ(window->cursor().shape(), Qt::BlankCursor);
    manager->Services().RevealCursor();
    EXPECT_EQ(window->cursor().shape(), Qt::BitmapCursor);
}

// Records how and with what text each edit ended, then closes the box from inside the callback.
struct EditClient : CCEditBoxClient {
    std::vector<std::pair<CCEditBoxEnd, std::string>> ends;
    SurfaceWindow* window = nullptr;
    void OnEditBoxEnd(CCEditBoxEnd how, const std::string& text) override
    {
        ends.emplace_back(how, text);
        window->CloseEditBox();
    }
};

// Typing replaces the selected "old", and "abcdefg" is cut to "abcde" by maxLength 5; Escape ends
// the second box, and a click on the window at (20, 20) takes focus from the third, which ends
// with FocusLost and its text still "old".
TEST_F(SurfaceWindowTest, EditBoxCommitsOnEnterCancelsOnEscapeAndCommitsOnFocusLoss)
{
    EditClient client;
    client.window = window.get();
    CCEditBoxPlacement placement;
    placement.rect = {100, 20, 180, 36};
    placement.text = "old";
    placement.maxLength = 5;

    window->OpenEditBox(placement, &client);
    auto* box = window->findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    EXPECT_EQ(box->selectedText(), QStringLiteral("old"));
    QTest::keyClicks(box, "abcdefg");
    QTest::keyClick(box, Qt::Key_Return);
    ASSERT_EQ(client.ends.size(), 1u);
    EXPECT_EQ(client.ends[0].first, CCEditBoxEnd::Enter);
    EXPECT_EQ(client.ends[0].second, "abcde") << "at most maxLength characters";
    EXPECT_TRUE(log.empty()) << "typing goes to the box, not to the page";

    window->OpenEditBox(placement, &client);
    // last() picks the box just opened, in case earlier ones are still children of the window.
    box = window->findChildren<QLineEdit*>().last();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    QTest::keyClick(box, Qt::Key_Escape);
    ASSERT_EQ(client.ends.size(), 2u);
    EXPECT_EQ(client.ends[1].first, CCEditBoxEnd::Escape);

    placement.password = true;
    window->OpenEditBox(placement, &client);
    box = window->findChildren<QLineEdit*>().last();
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.ends.size() == 3; }, 2000));
    EXPECT_EQ(client.ends[2].first, CCEditBoxEnd::FocusLost);
    EXPECT_EQ(client.ends[2].second, "old");
}

} // namespace

// QApplication is built first and lives through every test, as the widgets need it; it also takes
// Qt's own command-line options out of argv before gtest reads the rest.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
