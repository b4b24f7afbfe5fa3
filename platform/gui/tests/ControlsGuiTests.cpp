// The controls in a real surface window under the offscreen platform: the
// text field's edit box driven by keys and clicks, the table's tick boxes and
// wheel, the image viewer on real image files, and text drawn from glyphs.
// Run at scale 1 and again with QT_SCALE_FACTOR=2.
#include "platform/gui/PngBitmapLoader.h"
#include "platform/gui/QtVectorPainter.h"
#include "platform/gui/SurfaceWindow.h"
#include "platform/gui/tests/GuiScale.h"
#include "platform/gui/tests/LiveWindow.h"
#include "toolkit/CCBitmap.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCGlyphSet.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCPage.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCStaticText.h"
#include "toolkit/CCTextCtrl.h"
#include "toolkit/CCToolkit.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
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

bool Save(const QString& folder, uint32_t id, const QImage& image1x)
{
    const QImage image2x = image1x.scaled(image1x.size() * 2);
    return image1x.save(QStringLiteral("%1/%2.png").arg(folder).arg(id)) &&
           image2x.save(QStringLiteral("%1/%2@2x.png").arg(folder).arg(id));
}

// ARGB32 keeps the alpha channel, so the given colour, alpha included, is stored as it is.
QImage Solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(c);
    return image;
}

// The page's log of value changes and edit ends.
struct Page : CCPage {
    // The page spans the whole 640x440 surface, and its last argument is the number SetUp saves
    // the grey background under (200.png).
    Page() : CCPage(101, {0, 0, 640, 440}, 200) {}
    // Each kMsgValueChanged appends its (param1, param2) pair in arrival order; the tick-box test
    // expects exactly one pair, {24, 1}.
    std::vector<std::pair<int32_t, int32_t>> changes;
    int editEnds = 0;
    // Returns true only for the two types it logs, so every other message is reported unhandled.
    bool HandleMessage(CCMsg& m) override
    {
        if (m.type == kMsgValueChanged)
            changes.emplace_back(m.param1, m.param2);
        // The bool adds 0 or 1, so each kMsgEditEnded counts once.
        editEnds += m.type == kMsgEditEnded;
        return m.type == kMsgValueChanged || m.type == kMsgEditEnded;
    }
};

class ControlsGuiTest : public ::testing::Test {
protected:
    // The skins must be on disk before ToolkitStart, and the page must be in the manager before
    // the window opens on it; a failed ASSERT here stops the test before its body runs.
    void SetUp() override
    {
        ASSERT_TRUE(skins.isValid());
        const QString dir = skins.path();
        ASSERT_TRUE(Save(dir, 200, Solid(640, 440, QColor(225, 228, 232))));
        // Skin 303 is the edit field's 220x16 white background.
        ASSERT_TRUE(Save(dir, 303, Solid(220, 16, QColor(255, 255, 255))));
        // A 20x10 strip: the left 10 columns stay green and the right 10 are painted near-white,
        // giving two 10-pixel frames, with frame 0 green.
        QImage ticks = Solid(20, 10, QColor(40, 140, 40));
        QPainter(&ticks).fillRect(10, 0, 10, 10, QColor(250, 250, 250));
        ASSERT_TRUE(Save(dir, 5000, ticks));
        // The loader and painter are members, so they outlive the toolkit until ToolkitStop in
        // TearDown.
        ToolkitStart({&loader, &painter});
        manager = std::make_unique<CCPageManager>(CCRect{0, 0, 640, 440});
        page = new Page;
        manager->AddChild(page);
        window = OpenLiveWindow(*manager);
        ASSERT_NE(window, nullptr);
    }
    // The window goes first because it draws the manager, then the manager, which owns the page,
    // and the toolkit stops last.
    void TearDown() override
    {
        window.reset();
        manager.reset();
        ToolkitStop();
    }
    // The edit box is a QLineEdit that is visible only while a field is being edited, so a nullptr
    // result is how the tests see an edit end.
    QLineEdit* Box() const
    {
        const auto boxes = window->findChildren<QLineEdit*>();
        for (QLineEdit* b : boxes)
            if (b->isVisible())
                return b;
        return nullptr;
    }
    // Press and release land at the same window point, in logical coordinates, which gives one
    // click.
    void Click(QPoint at)
    {
        QTest::mousePress(window.get(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, at);
    }

    // Declaration order matters: skins must be built before loader, whose initialiser reads
    // skins.path().
    QTemporaryDir skins;
    PngBitmapLoader loader{{skins.path().toStdString()}};
    QtVectorPainter painter;
    Page* page = nullptr;
    std::unique_ptr<CCPageManager> manager;
    std::unique_ptr<SurfaceWindow> window;
};

TEST_F(ControlsGuiTest, TypingIntoTheFieldsCommitsTrimsCancelsAndMasks)
{
    // The two fields are stacked 32 pixels apart (y 77 and 109), so clicks at y 85 and y 117 hit
    // the first and second field.
    auto* email = new CCTextCtrl(124, {185, 77, 385, 93}, 303);
    auto* password = new CCTextCtrl(125, {185, 109, 385, 125}, 303);
    page->AddChild(email);
    page->AddChild(password);
    email->SetMaxLength(60);
    password->SetMaxLength(60);
    password->SetPassword(true);
    email->SetText("your email address");

    // Enter commits the typed text without its outer spaces.
    Click({200, 85});
    QLineEdit* box = Box();
    ASSERT_NE(box, nullptr);
    // The field is 200 wide (385 - 185) but only 16 high (77..93), so the box is made 17 high.
    EXPECT_EQ(box->geometry(), QRect(185, 77, 200, 17)) << "over the field, at least 17 high";
    EXPECT_EQ(box->selectedText(), "your email address");
    EXPECT_EQ(box->maxLength(), 60);
    // qWaitFor polls for up to 2000 ms; typing before the box has focus would send the keys
    // nowhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    // The preset text starts out selected, so the typed keys replace it, spaces included.
    QTest::keyClicks(box, "   me@host   ");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(email->Text(), "me@host");
    // The box must be gone before the next click, or Box() could return the old one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box() == nullptr; }, 2000));

    // Escape leaves the password as it was; the box masks what is typed.
    Click({200, 117});
    box = Box();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->echoMode(), QLineEdit::Password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    QTest::keyClicks(box, "secret");
    QTest::keyClick(box, Qt::Key_Escape);
    // The password was never set, so Escape must leave it empty.
    EXPECT_EQ(password->Text(), "");
    EXPECT_EQ(page->editEnds, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box() == nullptr; }, 2000));

    // Clicking elsewhere commits.
    Click({200, 117});
    box = Box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    QTest::keyClicks(box, "xyz");
    // (500, 400) lies outside both fields, so the click ends the edit.
    Click({500, 400});
    // Polled because the commit from a click outside may arrive after the click returns.
    ASSERT_TRUE(QTest::qWaitFor([&] { return password->Text() == "xyz"; }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Box() == nullptr; }, 2000));

    // Spaces only commit nothing.
    Click({200, 85});
    box = Box();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }, 2000));
    QTest::keyClicks(box, "    ");
    QTest::keyClick(box, Qt::Key_Return);
    // Four spaces trim to nothing, so the earlier "me@host" stays, yet the edit still ends:
    // editEnds goes from 1 to 2.
    EXPECT_EQ(email->Text(), "me@host");
    EXPECT_EQ(page->editEnds, 2);
}

TEST_F(ControlsGuiTest, TickBoxesAndTheWheelOfTheTable)
{
    auto* table = new CCScrollingTable({29, 235, 599, 344});
    table->SetColumnWidths({130, 440});
    table->SetTickBoxes(12, 5000, 2, {0, 2}, 1);
    page->AddChild(table);
    for (int i = 0; i < 10; ++i)
        table->AddRow({"Firmware", "Update " + std::to_string(i)});
    // 235 is the table's top; 16 more moves down one row and 7 more reaches that row's middle, at
    // x 34 near the left edge.
    Click({34, 235 + 16 + 7}); // row 1's tick box
    EXPECT_EQ(table->RowTicked(1), 1);
    EXPECT_EQ(page->changes, (std::vector<std::pair<int32_t, int32_t>>{{24, 1}}));
    // The ticked box shows frame 0 (green) in the window.
    const QImage shown = window->Snapshot();
    // Snapshot is in device pixels, so logical coordinates are multiplied by the scale (258
    // becomes 516 at scale 2).
    const int s = ExpectedScale();
    EXPECT_EQ(shown.pixelColor(34 * s, (235 + 16 + 7) * s), QColor(40, 140, 40));
    // A click on a control must not be taken as a request to drag the window.
    EXPECT_EQ(window->SystemMoveRequests(), 0);

    // An angle delta of -120 is one wheel notch downwards; the expected offset of -16 is one
    // 16-pixel row.
    QWheelEvent down(QPointF(300, 300), QPointF(window->mapToGlobal(QPoint(300, 300))), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.get(), &down);
    EXPECT_EQ(table->ScrollOffset().y, -16);
}

// Encodes the image in the given format into an in-memory buffer and copies the bytes out.
std::vector<uint8_t> Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return {bytes.begin(), bytes.end()};
}

TEST_F(ControlsGuiTest, ImageViewerReadsTheFormatsTheServiceSends)
{
    auto* viewer = new CCImageViewer(129, {19, 65, 59, 105});
    page->AddChild(viewer);
    // A 40x40 solid red picture, so decoded widths can be checked against 40.
    QImage picture = Solid(40, 40, QColor(200, 30, 30));
    // A one-pixel red GIF, written by hand (Qt reads GIF but does not write it).
    const std::vector<uint8_t> gif = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
                                      0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
                                      0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
    // Each case gives the bytes, whether SetImage should accept them, and the width of the decoded
    // image when it does.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool shown;
        int width;
    } cases[] = {
        {"png", Encoded(picture, "PNG"), true, 40},
        {"jpeg", Encoded(picture, "JPEG"), true, 40},
        {"bmp", Encoded(picture, "BMP"), true, 40},
        {"gif", gif, true, 1},
        {"none", {}, false, 0},
        {"garbage", std::vector<uint8_t>(300, 0x5A), false, 0},
    };
    // The first 40 bytes of a valid PNG: the start of the file is intact but the rest is cut off.
    std::vector<uint8_t> truncated = Encoded(picture, "PNG");
    truncated.resize(40);
    for (Case& c : cases) {
        EXPECT_EQ(viewer->SetImage(c.bytes.data(), c.bytes.size()), c.shown) << c.name;
        if (c.shown) {
            ASSERT_NE(viewer->Image(), nullptr) << c.name;
            EXPECT_EQ(viewer->Image()->width, c.width) << c.name;
        }
    }
    EXPECT_FALSE(viewer->SetImage(truncated.data(), truncated.size())) << "a damaged image shows nothing";
    // Loads the PNG again so that the snapshot shows a known picture.
    ASSERT_TRUE(viewer->SetImage(cases[0].bytes.data(), cases[0].bytes.size()));
    const int s = ExpectedScale();
    // (30, 80) lies inside the viewer's rectangle (x 19..59, y 65..105), so it must be the
    // picture's red.
    EXPECT_EQ(window->Snapshot().pixelColor(30 * s, 80 * s), QColor(200, 30, 30));
}

TEST_F(ControlsGuiTest, TextIsDrawnFromGlyphsAtTheWindowsScale)
{
    CCGlyphSet glyphs;
    const int s = ExpectedScale();
    // Glyphs rendered at the window's scale, so the metrics below grow with s.
    ASSERT_TRUE(painter.RenderGlyphs({"Arial", 13, false, false}, s, glyphs));
    EXPECT_GT(glyphs.ascent, 8 * s);
    EXPECT_GT(glyphs.At('W').advance, glyphs.At('i').advance);
    EXPECT_EQ(glyphs.At(' ').width, 0);
    // top is measured from the baseline, so a positive top + height means the 'g' mask reaches
    // below it.
    EXPECT_GT(glyphs.At('g').top + glyphs.At('g').height, 0) << "a descender reaches below the baseline";

    CCFont* dark = LookupFont({1, 0, 10, 0, {32, 32, 32, 255}}, "Arial");
    auto* label = new CCStaticTextCtrl(129, {46, 405, 616, 421}, dark);
    page->AddChild(label);
    label->SetText("Connected to network");
    const QImage shown = window->Snapshot();
    int inked = 0, outside = 0;
    // The scan covers x 40..250 and y 400..426 in logical units; ink inside the label's line (x at
    // least 46, y 405..420) counts as inked, anything else as outside.
    for (int y = 400 * s; y < 426 * s; ++y)
        for (int x = 40 * s; x < 250 * s; ++x) {
            // A grey level under 150 counts as ink against the light grey background.
            const bool ink = qGray(shown.pixel(x, y)) < 150;
            const bool in = x >= 46 * s && y >= 405 * s && y < 421 * s;
            (in ? inked : outside) += ink;
        }
    // The inked area grows with the square of the scale: 60 logical pixels are 240 device pixels
    // at scale 2.
    EXPECT_GT(inked, 60 * s * s) << "the text is there";
    EXPECT_EQ(outside, 0) << "and only in its line";
    // The logical width must fall between 100 and 150, whatever the scale.
    EXPECT_NEAR(dark->TextWidthOnScreen("Connected to network"), 125, 25);
}

} // namespace

int main(int argc, char** argv)
{
    // The QApplication must exist before any test creates widgets; InitGoogleTest then takes out
    // its own flags.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
