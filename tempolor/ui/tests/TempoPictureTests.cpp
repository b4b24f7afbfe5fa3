// The tempo-map picture in the tab: the preview on a slot's name field, the
// window a double-click opens, the summary after a file is loaded, and
// pictures that stay sharp at scale 2.
#include "tempolor/tempomap/TempoMapSummary.h"
#include "tempolor/tempomap/tests/SmfWriter.h"
#include "tempolor/ui/TempoMapPainter.h"
#include "tempolor/ui/TempoMapPreview.h"
#include "tempolor/ui/TempoMapView.h"
#include "tempolor/ui/TempoMapWindow.h"
#include "tempolor/ui/TempoSlotWidget.h"
#include "tempolor/ui/TempoWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"
#include "tempolor/ui/tests/TempoTabRig.h"

#include <QCheckBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolTip>

namespace {

// Both lookups find children by object name, so renaming either widget makes them return null
// instead of a widget.
struct PictureRig : TabRig {
    QLabel* nameField(int number) { return row(number)->findChild<QLabel*>(QStringLiteral("slotNameLabel")); }
    QLabel* summary() { return tab.findChild<QLabel*>(QStringLiteral("mSummaryLabel")); }

    // 8 bars of 4/4 at 120, a ritardando 110, 100 over two bars, one bar of
    // 7/8 at 100 and two of 4/4 (division 480).
    QString song(const QString& name)
    {
        // Event times are deltas from the previous event at 480 ticks per quarter, so a 4/4 bar is
        // 1920 ticks and a 7/8 bar 1680 (7 eighths of 240); the changes land at bars 9, 10, 11 and
        // 12, and the end comes two bars later, 13 bars in all. Tempos are microseconds per
        // quarter: 500000 is 120 BPM and 600000 is 100.
        smf::Track t;
        t.timeSig(0, 4, 2)
            .tempo(0, 500000)
            .tempo(8 * 1920, 545455)
            .tempo(1920, 600000)
            .timeSig(1920, 7, 3)
            .timeSig(1680, 4, 2)
            .end(2 * 1920);
        // The file goes into the rig's temporary directory, so it is removed with the rig.
        const QString p = path(name);
        smf::save(p, smf::file(0, 480, {t}));
        return p;
    }
    // Sends the name field the tooltip help event that a resting pointer would cause, at the
    // field's centre and with the matching global position, so no real mouse is needed.
    void hover(int number)
    {
        QLabel* field = nameField(number);
        const QPoint pos = field->rect().center();
        QHelpEvent event(QEvent::ToolTip, pos, field->mapToGlobal(pos));
        QApplication::sendEvent(field, &event);
    }
};

// These are the items song() should load into, read as (numerator, denominator as a power of two,
// bars, BPM × 100), as the window's table shows them: 8 bars at 120, one at 110, one at 100, one
// of 7/8 and two of 4/4 at 100.
const std::vector<TempoMapItem> kSongItems = {TempoMapItem::make(4, 2, 8, 12000), TempoMapItem::make(4, 2, 1, 11000),
                                              TempoMapItem::make(4, 2, 1, 10000), TempoMapItem::make(7, 3, 1, 10000),
                                              TempoMapItem::make(4, 2, 2, 10000)};

} // namespace

class TempoPictureTests : public QObject {
    Q_OBJECT
private slots:
    void hoveringAFilledNameFieldPreviewsItsTempoMap()
    {
        PictureRig rig;
        QVERIFY(dropFiles(rig.row(5), {rig.song(QStringLiteral("Ballad.mid"))}));
        QCOMPARE(rig.row(5)->items(), kSongItems);
        // 0x82 turns on loop and a count-in of 2, which the plot must mark; no preview exists
        // before the first hover.
        rig.row(5)->setFlags(0x82);
        QVERIFY(!rig.row(5)->preview());

        rig.hover(5);
        TempoMapPreview* preview = rig.row(5)->preview();
        QVERIFY(preview);
        QVERIFY(preview->isVisible());
        QVERIFY(!QToolTip::isVisible()); // the picture, not a text tooltip
        // The preview's view has a fixed size, and the plot is laid out for exactly that width.
        QCOMPARE(preview->view()->size(), QSize(TempoMapPreview::kWidth, TempoMapPreview::kHeight));
        const tempomap::TempoMapPlot& plot = preview->view()->plot();
        QCOMPARE(plot.width, double(TempoMapPreview::kWidth));
        // There is one step per item and three signature marks (4/4, 7/8, 4/4), the second at bar
        // 11 where the 7/8 bar starts; the first text is the file name without its suffix.
        QCOMPARE(plot.steps.size(), kSongItems.size());
        QCOMPARE(plot.signatures.size(), size_t(3));
        QCOMPARE(plot.signatures[1].bar, 11u);
        QVERIFY(plot.hasCountIn);
        QVERIFY(plot.loop);
        QCOMPARE(QString::fromStdString(plot.texts.front().text), QStringLiteral("Ballad"));

        // It follows the row while shown, and goes when the pointer leaves.
        rig.row(5)->findChild<QCheckBox*>(QStringLiteral("mLoopBtn"))->setChecked(false);
        // Unchecking the row's loop box changes the plot of the preview already on screen, with no
        // new hover.
        QVERIFY(!preview->view()->plot().loop);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(rig.nameField(5), &leave);
        QVERIFY(!preview->isVisible());
    }

    void emptySlotShowsNoPictureAndNoTooltip()
    {
        PictureRig rig;
        // An empty row creates no preview object, sets no tooltip text and opens no window on
        // double-click.
        rig.hover(3);
        QVERIFY(!rig.row(3)->preview());
        QVERIFY(!QToolTip::isVisible());
        QVERIFY(rig.nameField(3)->toolTip().isEmpty());
        QTest::mouseDClick(rig.nameField(3), Qt::LeftButton);
        QVERIFY(!rig.row(3)->tempoMapWindow());

        // Emptied while the preview shows: it goes.
        rig.row(3)->loadFile(rig.song(QStringLiteral("Short.mid")));
        // Once row 3 is filled the same hover shows the preview; the delete button must hide it,
        // and a later hover on the emptied row must not bring it back.
        rig.hover(3);
        QVERIFY(rig.row(3)->preview()->isVisible());
        QTest::mouseClick(rig.row(3)->findChild<QPushButton*>(QStringLiteral("mDeleteButton")), Qt::LeftButton);
        QVERIFY(!rig.row(3)->preview()->isVisible());
        rig.hover(3);
        QVERIFY(!rig.row(3)->preview()->isVisible());
    }

    void doubleClickOpensThePictureAndTheItems()
    {
        PictureRig rig;
        rig.row(2)->loadFile(rig.song(QStringLiteral("My Song.mid")));
        // Flags 2 give a count-in of 2 without loop, which shows in the plot and as "count-in 2
        // bars" in the summary.
        rig.row(2)->setFlags(2);
        QTest::mouseDClick(rig.nameField(2), Qt::LeftButton);
        TempoMapWindow* window = rig.row(2)->tempoMapWindow();
        QVERIFY(window);
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QCOMPARE(window->windowTitle(), QStringLiteral("Slot 2: My Song"));
        // The window's view must be wider than the fixed preview width.
        QVERIFY(window->view()->width() > TempoMapPreview::kWidth);
        QCOMPARE(window->view()->plot().steps.size(), kSongItems.size());
        QVERIFY(window->view()->plot().hasCountIn);

        QTableWidget* table = window->table();
        QCOMPARE(table->rowCount(), int(kSongItems.size()));
        // Each table row holds start bar, bar count, signature and BPM; each start bar adds up the
        // counts above it: 1, 1 + 8 = 9, 10, 11, 12.
        const QStringList expected[] = {{"1", "8", "4/4", "120.00"},
                                        {"9", "1", "4/4", "110.00"},
                                        {"10", "1", "4/4", "100.00"},
                                        {"11", "1", "7/8", "100.00"},
                                        {"12", "2", "4/4", "100.00"}};
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < 4; ++c)
                QCOMPARE(table->item(r, c)->text(), expected[r][c]);
        // Changes are counted after the first setting: 120→110→100 gives 2 tempo changes,
        // 4/4→7/8→4/4 gives 2 signature changes, and 8 + 1 + 1 + 1 + 2 = 13 bars.
        QCOMPARE(
            window->summary()->text(),
            QStringLiteral("2 tempo changes, 2 time-signature changes, 13 bars, 100\u2013120 BPM; count-in 2 bars"));

        // A second double-click raises the same window; it follows the row
        // and closes when the row is emptied.
        QTest::mouseDClick(rig.nameField(2), Qt::LeftButton);
        // The row keeps one window, so a second double-click returns the same pointer.
        QCOMPARE(rig.row(2)->tempoMapWindow(), window);
        // Setting the count-in spinner to 0 updates the open window's plot and summary at once.
        rig.row(2)->findChild<QSpinBox*>(QStringLiteral("mCountInSpinner"))->setValue(0);
        QVERIFY(!window->view()->plot().hasCountIn);
        QVERIFY(!window->summary()->text().contains(QStringLiteral("count-in")));
        QTest::mouseClick(rig.row(2)->findChild<QPushButton*>(QStringLiteral("mDeleteButton")), Qt::LeftButton);
        // The check is polled instead of made right after the click, because the window may go
        // away later in the event loop.
        QVERIFY(waitUntil([&] { return !rig.row(2)->tempoMapWindow(); }));
    }

    void summaryAfterAFileIsLoadedLeavesTheLayoutAsItIs()
    {
        PictureRig rig;
        // The button and last-row geometries are recorded before any load, so a summary that grew
        // the layout would show up as a moved widget.
        QWidget* loadButton = rig.tab.findChild<QPushButton*>(QStringLiteral("mLoadButton"));
        QWidget* syncButton = rig.tab.findChild<QPushButton*>(QStringLiteral("mSyncButton"));
        const QRect loadBefore = loadButton->geometry(), syncBefore = syncButton->geometry();
        const QRect rowBefore = rig.row(9)->geometry();
        QVERIFY(rig.summary()->text().isEmpty());

        QVERIFY(dropFiles(rig.row(4), {rig.song(QStringLiteral("Ballad.mid"))}));
        // The tab's summary is the window's summary with a slot prefix, and here it has no
        // count-in part; it is also set as the label's tooltip.
        const QString text =
            QStringLiteral("Slot 4: 2 tempo changes, 2 time-signature changes, 13 bars, 100\u2013120 BPM");
        QCOMPARE(rig.summary()->text(), text);
        QCOMPARE(rig.summary()->toolTip(), text);
        QCOMPARE(rig.tab.summaryText(), text);
        // Pending events are processed before the geometries are compared, so a deferred relayout
        // would still be caught.
        QCoreApplication::processEvents();
        QCOMPARE(loadButton->geometry(), loadBefore);
        QCOMPARE(syncButton->geometry(), syncBefore);
        QCOMPARE(rig.row(9)->geometry(), rowBefore);
        QVERIFY(rig.summary()->isVisible());

        // A second file replaces it; emptying that row clears it.
        rig.row(6)->loadFile(rig.song(QStringLiteral("B.mid")));
        // The newest load owns the summary, and deleting that row empties it.
        QVERIFY(rig.summary()->text().startsWith(QStringLiteral("Slot 6: ")));
        QTest::mouseClick(rig.row(6)->findChild<QPushButton*>(QStringLiteral("mDeleteButton")), Qt::LeftButton);
        QVERIFY(rig.summary()->text().isEmpty());
    }

    void picturesAreDrawnAtTheScreensResolution()
    {
        // Lays out and renders directly from items and a title, without any tab or row.
        tempomap::TempoMapPlotInput input;
        input.items = kSongItems;
        input.title = "Ballad";
        const QSize size(400, 200);
        const tempomap::TempoMapPlot plot = layoutTempoMapPicture(input, size);
        const tempomap::TempoStep& first = plot.steps.front();
        // The probe x is the middle of the first step in logical pixels; it and the step's y are
        // multiplied by the scale to get device pixels.
        const int midX = static_cast<int>((first.x0 + first.x1) / 2);
        for (qreal scale : {1.0, 2.0}) {
            // At scale 2 the image has twice the pixels in each direction and carries ratio 2, so
            // it paints at the same logical size.
            const QImage image = renderTempoMap(input, size, scale);
            QCOMPARE(image.size(), size * scale);
            QCOMPARE(image.devicePixelRatio(), scale);
            // The 2-pixel step line covers whole device pixels: full colour
            // on both rows at its centre, nothing blended.
            const int y = static_cast<int>(first.y * scale);
            // Rows y−1 and y straddle the line's centre and must be exactly the line colour; the
            // row 2 × scale further up (y−3 at scale 1, y−5 at scale 2) lies outside the line and
            // must differ.
            const QColor line(28, 91, 184);
            QCOMPARE(image.pixelColor(int(midX * scale), y - 1).rgb(), line.rgb());
            QCOMPARE(image.pixelColor(int(midX * scale), y).rgb(), line.rgb());
            QVERIFY(image.pixelColor(int(midX * scale), y - 1 - int(2 * scale)).rgb() != line.rgb());
        }
        // With no items the renderer returns a null image.
        QVERIFY(renderTempoMap({}, size).isNull());
    }
};

// Runs the slots through the project's GUI test entry point.
TEMPOLOR_GUI_TEST_MAIN(TempoPictureTests)
#include "TempoPictureTests.moc"
