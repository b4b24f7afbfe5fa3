// Tempolor's window against metronome-sim, a separate process, over a
// private JACK server (JACK_DEFAULT_SERVER, set by ctest): the window finds
// the device by its port name, shows its versions, fills its rows from the
// device's tempo maps, and a Sync lands the rows' image in the simulator.
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/tests/SmfWriter.h"
#include "tempolor/ui/TempoSlotWidget.h"
#include "tempolor/ui/TempoWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <array>

namespace {

// metronome-sim for the length of one test.
class Simulator {
public:
    // Starts the simulator on the JACK API with the test's extra arguments, then blocks for at
    // most about 10 s while reading its standard output until it prints "ready". ready stays false
    // if the program never starts, exits first or stays quiet, and each test checks it before
    // going on.
    explicit Simulator(const QStringList& args)
    {
        m_p.setProgram(QString::fromLocal8Bit(qgetenv("METRONOME_SIM")));
        m_p.setArguments(QStringList{QStringLiteral("--api"), QStringLiteral("jack")} + args);
        m_p.start();
        QString out;
        QElapsedTimer t;
        t.start();
        // waitForStarted returns false at once for a program that failed to start, which ends the
        // loop. The Running check stops it early when the simulator exits before saying ready.
        while (m_p.waitForStarted(5000) && !out.contains(QLatin1String("ready")) && t.elapsed() < 10000 &&
               m_p.state() == QProcess::Running) {
            m_p.waitForReadyRead(100);
            out += QString::fromLocal8Bit(m_p.readAllStandardOutput());
        }
        ready = out.contains(QLatin1String("ready"));
    }
    // Asks the simulator to end and kills it after 5 s, then waits again, so no process outlives
    // the test and the next test's simulator does not meet its ports.
    ~Simulator()
    {
        m_p.terminate();
        if (!m_p.waitForFinished(5000))
            m_p.kill();
        m_p.waitForFinished(2000);
    }
    // Returns only the standard error not yet read; tests print it when the simulator did not
    // start.
    QString log() { return QString::fromLocal8Bit(m_p.readAllStandardError()); }
    bool ready = false;

private:
    QProcess m_p;
};

// A missing or unreadable file gives an empty array, which then fails the byte comparison with the
// expected image.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The device's stored maps: three named slots with loop and count-in.
QString storedMaps(const QTemporaryDir& dir)
{
    // Slots left unset stay empty; connectsByNameShowsVersionsAndFillsRows checks that row 1
    // (index 1) has no items.
    std::array<TempoSlot, 9> stored;
    stored[0].setItems({TempoMapItem::make(4, 2, 16, 12000)});
    stored[0].setNameText(QStringLiteral("Opener"));
    stored[3].setItems({TempoMapItem::make(3, 2, 8, 9000), TempoMapItem::make(6, 3, 4, 9000)});
    stored[3].setNameText(QStringLiteral("Waltz into six"));
    // The window reads these flags back as loop on with count-in 2 for this slot, and flags 1 on
    // slot 8 as count-in 1.
    stored[3].setFlags(0x80 | 2);
    stored[8].setItems({TempoMapItem::make(7, 3, 255, 14000), TempoMapItem::make(7, 3, 45, 14000)});
    stored[8].setNameText(QStringLiteral("Closer"));
    stored[8].setFlags(1);
    // encode takes nine model pointers in slot order, so the TempoSlot array must outlive the
    // call.
    const TempoSlotModel* p[9];
    for (int i = 0; i < 9; ++i)
        p[i] = &stored[i];
    TempoMapImage image;
    image.encode(p);
    const QString path = dir.filePath(QStringLiteral("stored.tpl"));
    image.saveToFile(path);
    return path;
}

} // namespace

class TempolorWindowE2ETest : public QObject {
    Q_OBJECT
private slots:
    // The full version text only appears once the device has answered the greeting, so the test
    // waits for it before comparing the exact line.
    void connectsByNameShowsVersionsAndFillsRows()
    {
        QTemporaryDir dir;
        Simulator sim({QStringLiteral("--hardware"), QStringLiteral("2.00.01"), QStringLiteral("--firmware"),
                       QStringLiteral("1.02.07"), QStringLiteral("--tempo-maps"), storedMaps(dir)});
        QVERIFY2(sim.ready, qPrintable(sim.log()));
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs);
        window.show();
        QVERIFY2(
            waitUntil([&] { return window.infoText().contains(QLatin1String("Firmware version : 1.02.07")); }, 10000),
            qPrintable(window.infoText()));
        QCOMPARE(window.infoText(), QStringLiteral("Vireloscan HD --- Hardware version : 2.00.01 Firmware version : "
                                                   "1.02.07 \nDesktop Loader Version : 1.03.0"));
        QCOMPARE(window.tabs()->count(), 1);
        QCOMPARE(window.tabs()->widget(0), static_cast<QWidget*>(window.tempoTab()));

        TempoWidget* tab = window.tempoTab();
        // Row 8 holds the last stored map, so its items appearing shows the fetch has reached the
        // end before the other rows are compared.
        QVERIFY(waitUntil([&] { return !tab->slotRow(8)->items().empty(); }, 10000));
        QCOMPARE(tab->slotRow(0)->nameText(), QStringLiteral("Opener"));
        QCOMPARE(tab->slotRow(0)->items(), std::vector<TempoMapItem>{TempoMapItem::make(4, 2, 16, 12000)});
        QCOMPARE(tab->slotRow(3)->nameText(), QStringLiteral("Waltz into six"));
        QCOMPARE(tab->slotRow(3)->items().size(), size_t(2));
        QVERIFY(tab->slotRow(3)->loop());
        QCOMPARE(tab->slotRow(3)->countIn(), 2);
        QCOMPARE(tab->slotRow(8)->countIn(), 1);
        QVERIFY(tab->slotRow(1)->items().empty());
        // No message box was raised while connecting and filling the rows.
        QVERIFY(dialogs.boxes.empty());
    }

    void windowIsOnTheScreenBeforeMidiOpens()
    {
        // The window puts itself on the screen before it takes up its JACK
        // client (opened beside the window's start): its information line
        // is first painted saying no port is connected; the device answers
        // after.
        Simulator sim({QStringLiteral("--hardware"), QStringLiteral("2.00.01"), QStringLiteral("--firmware"),
                       QStringLiteral("1.02.07")});
        QVERIFY2(sim.ready, qPrintable(sim.log()));
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs);
        auto* info = window.findChild<QLabel*>(QStringLiteral("mInfoLabel"));
        QVERIFY(info);
        QStringList painted;
        // Records each paint of the information label with its text and the connection state at
        // that moment, so the order of what was on the screen can be checked afterwards.
        EventWatch paints(info, QEvent::Paint, [&] {
            painted << QStringLiteral("%1 (%2)").arg(info->text(),
                                                     window.isConnected() ? "connected" : "not connected");
        });
        window.show();
        QVERIFY2(waitUntil([&] { return window.isConnected() && window.tabs()->count() == 1; }, 10000),
                 qPrintable(window.infoText()));
        QVERIFY(!painted.isEmpty());
        // The first paint comes while still unconnected, which shows the window painted before the
        // device answered.
        QCOMPARE(painted.first(), QStringLiteral("Vireloscan HD MIDI ports are not connected (not connected)"));
        QVERIFY2(waitUntil([&] { return painted.last().contains(QLatin1String("Firmware version : 1.02.07")); }, 10000),
                 qPrintable(painted.join(QLatin1Char('\n')) + QStringLiteral("\nnow: ") + window.infoText()));
        QVERIFY(dialogs.boxes.empty());
    }

    void deviceThatAppearsLaterIsConnectedAtOnce()
    {
        // The window looks for the device before it is there; when its
        // ports appear, JACK says so and the window connects at once, well
        // before its 2 s look for the device would.
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs);
        QVERIFY(showAndOpenMidi(window));
        QVERIFY(!window.portsOpen());
        // The timer starts once the simulator has said ready, so it measures from the device's
        // ports appearing to the window connecting.
        QElapsedTimer sinceReady;
        Simulator sim({QStringLiteral("--hardware"), QStringLiteral("2.00.01"), QStringLiteral("--firmware"),
                       QStringLiteral("1.02.07")});
        sinceReady.start();
        QVERIFY2(sim.ready, qPrintable(sim.log()));
        QVERIFY2(waitUntil([&] { return window.isConnected() && window.tabs()->count() == 1; }, 10000),
                 qPrintable(window.infoText()));
        const qint64 ms = sinceReady.elapsed();
        // Half the poll interval leaves a margin: a connection found by the periodic look instead
        // of JACK's notice would fail the check.
        QVERIFY2(ms < PulsaronSync::kPollMs / 2,
                 qPrintable(QStringLiteral("connected %1 ms after the device").arg(ms)));
        QVERIFY(dialogs.boxes.empty());
    }

    void syncLandsTheRowsImageInTheDevice()
    {
        QTemporaryDir dir;
        const QString store = dir.filePath(QStringLiteral("device.tpl"));
        // The simulator writes what it stores to store, which the test compares with the rows' own
        // encoding.
        Simulator sim({QStringLiteral("--tempo-maps"), storedMaps(dir), QStringLiteral("--store-out"), store});
        QVERIFY2(sim.ready, qPrintable(sim.log()));
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs);
        QVERIFY(showAndOpenMidi(window));
        // The tabs are made when the device answers the greeting.
        QVERIFY(waitUntil([&] { return window.tempoTab() && !window.tempoTab()->slotRow(8)->items().empty(); }, 10000));
        TempoWidget* tab = window.tempoTab();

        // Changes made in the window: a MIDI file on row 5, row 1 looped.
        smf::Track t;
        // At 480 ticks a quarter a 4/4 bar is 1920 ticks, so this is 600 bars of 4/4 at 120 BPM
        // (500000 µs a quarter).
        t.timeSig(0, 4, 2).tempo(0, 500000).end(600 * 1920);
        const QString midi = dir.filePath(QStringLiteral("Long Song.mid"));
        QVERIFY(smf::save(midi, smf::file(0, 480, {t})));
        tab->slotRow(4)->loadFile(midi);
        tab->slotRow(0)->setFlags(0x80 | 4);

        // Encoded from the rows as they stand after the changes and before Sync, so it is exactly
        // what the window should send.
        TempoMapImage expected;
        const TempoSlotModel* rows[9];
        for (int i = 0; i < 9; ++i)
            rows[i] = tab->slotRow(i);
        expected.encode(rows);

        auto* sync = tab->findChild<QPushButton*>(QStringLiteral("mSyncButton"));
        QVERIFY(sync->isEnabled());
        QTest::mouseClick(sync, Qt::LeftButton);
        // The message box marks the end of the transfer; 15 s leaves room for a sync of several
        // pages.
        QVERIFY2(waitUntil([&] { return !dialogs.boxes.empty(); }, 15000), qPrintable(sim.log()));
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Tempo Map transfer successful")});
        // The stored file may appear after the box is shown, so it is waited for on its own.
        QVERIFY(waitUntil([&] { return QFile::exists(store); }, 5000));
        QCOMPARE(readAll(store), expected.bytes());
        // The progress dialog must be hidden once the sync has ended.
        QVERIFY(!window.progressDialog()->isVisible());
    }
};

TEMPOLOR_GUI_TEST_MAIN(TempolorWindowE2ETest)
#include "TempolorWindowE2ETest.moc"

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;
using namespace tempolor::ui;
