// The tempo-map tab and its rows: loading by drop (MIDI files, backups),
// refusals, delete, clear all, the space display and button enabling,
// backups, and tempo maps received from the device.
#include "tempolor/common/TransferBuffer.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/tests/SmfWriter.h"
#include "tempolor/ui/TempoSlotWidget.h"
#include "tempolor/ui/TempoWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"
#include "tempolor/ui/tests/TempoTabRig.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <array>

namespace {

// Builds items from raw 4-byte groups through fromBytes, so a row's content can be compared with
// the exact encoding a load must produce.
std::vector<TempoMapItem> items(std::initializer_list<std::array<uint8_t, 4>> list)
{
    std::vector<TempoMapItem> out;
    for (const auto& b : list)
        out.push_back(TempoMapItem::fromBytes(b.data()));
    return out;
}

} // namespace

class TempoTabTests : public QObject {
    Q_OBJECT
private slots:
    void startsEmptyWithSyncAndSaveDisabled()
    {
        TabRig rig;
        // A fresh tab shows "empty" and "Slot n:" on all nine rows; sync and save start disabled,
        // clear stays enabled and the space bar reads 0.
        for (int n = 1; n <= 9; ++n) {
            QCOMPARE(rig.row(n)->nameText(), QStringLiteral("empty"));
            QCOMPARE(rig.row(n)->findChild<QLabel*>(QStringLiteral("slotNumberLabel"))->text(),
                     QStringLiteral("Slot %1:").arg(n));
        }
        QVERIFY(!rig.button("mSyncButton")->isEnabled());
        QVERIFY(!rig.button("mSaveButton")->isEnabled());
        QVERIFY(rig.button("mClearBtn")->isEnabled());
        QCOMPARE(rig.space(), 0);
    }

    void midiFileDroppedOnRow5FillsOnlyRow5()
    {
        TabRig rig;
        // Sixteen bars of one setting fit in a single item, so row 5 must hold exactly one.
        const QString file = rig.midi(QStringLiteral("My Song.mid"), 16);
        QVERIFY(dropFiles(rig.row(5), {file}));
        QCOMPARE(rig.row(5)->items(), items({{0x42, 0x10, 0xE0, 0x2E}}));
        // nameText is the file's base name and shownName is what the field displays; they match
        // here because the name fits.
        QCOMPARE(rig.row(5)->nameText(), QStringLiteral("My Song"));
        QCOMPARE(rig.row(5)->shownName(), QStringLiteral("My Song"));
        QVERIFY(rig.row(5)->isFilled());
        QCOMPARE(rig.row(5)->lastMidiFile(), file);
        for (int n : {1, 2, 3, 4, 6, 7, 8, 9}) {
            QVERIFY(rig.row(n)->items().empty());
            QCOMPARE(rig.row(n)->nameText(), QStringLiteral("empty"));
        }
        // A good load raises no dialog, and one filled row is enough to enable save and sync.
        QVERIFY(rig.dialogs.boxes.empty());
        QVERIFY(rig.button("mSaveButton")->isEnabled());
        QVERIFY(rig.button("mSyncButton")->isEnabled());
    }

    void longNamesAreElidedInTheField()
    {
        TabRig rig;
        const QString name = QStringLiteral("The Very Long Title Of A Song That Never Ends");
        rig.row(1)->loadFile(rig.midi(name + QStringLiteral(".mid"), 4));
        QCOMPARE(rig.row(1)->nameText(), name); // kept whole; 16 bytes of it go to the device
        // The field elides at the end: the shown text is a shorter prefix of the name followed by
        // U+2026.
        const QString shown = rig.row(1)->shownName();
        QVERIFY(shown.endsWith(QChar(0x2026)));
        QVERIFY(name.startsWith(shown.chopped(1)));
        QVERIFY(shown.size() < name.size());
    }

    void backupDroppedOnARowFillsThatRow()
    {
        TabRig rig;
        rig.row(7)->setFlags(3); // count-in 3, loop off: a single-row load keeps them
        // The backup holds two items in its slot 3 (0-based), named "Fourth" with flags 0x85, yet
        // the drop fills only row 7 and keeps row 7's own count-in and loop.
        const QString file = rig.backup(QStringLiteral("set.tpl"), 3, 2, QStringLiteral("Fourth"), 0x85);
        QVERIFY(dropFiles(rig.row(7), {file}));
        QCOMPARE(rig.row(7)->items().size(), size_t(2));
        // Item 0 from rig.backup is make(3, 2, 1, 6000), since it uses 1 + i bars and 6000 + i.
        QCOMPARE(rig.row(7)->items().front(), TempoMapItem::make(3, 2, 1, 6000));
        QCOMPARE(rig.row(7)->nameText(), QStringLiteral("Fourth"));
        QCOMPARE(rig.row(7)->countIn(), 3);
        QVERIFY(!rig.row(7)->loop());
        for (int n : {1, 2, 3, 4, 5, 6, 8, 9})
            QVERIFY(rig.row(n)->items().empty());
        QCOMPARE(rig.space(), 0); // 8 of 4096 bytes
        QVERIFY(rig.dialogs.boxes.empty());
    }

    void filesWithoutTempoMapAreRefused_data()
    {
        // Every case names a file that must be refused: plain text, a MIDI file whose only event
        // is a note, a backup with a bad body, and a valid backup with a capital suffix.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("text file") << "notes.txt" << QByteArray("tempo 120, please");
        QTest::newRow("MIDI without tempo events") << "notes.mid" << QByteArray();
        QTest::newRow("damaged backup") << "broken.tpl" << QByteArray("TPL\x07garbage", 11);
        // The bytes are empty for this case and for the note-only MIDI file, because the test body
        // writes those two files itself.
        QTest::newRow("backup suffix in capitals") << "set.TPL" << QByteArray();
    }

    void filesWithoutTempoMapAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        TabRig rig;
        const QString before = rig.midi(QStringLiteral("Before.mid"), 4);
        // Row 2 is filled first, so the refusal can be seen to leave its items and name untouched.
        rig.row(2)->loadFile(before);
        const auto kept = rig.row(2)->items();
        QString file = rig.path(name);
        if (name == QLatin1String("notes.mid")) {
            smf::Track t;
            t.note(0, 60); // no tempo, time-signature or end-of-track event
            smf::save(file, smf::file(0, 480, {t}));
        } else if (name == QLatin1String("set.TPL")) {
            // A valid three-item backup is renamed to the capital suffix, so only the suffix can
            // cause the refusal.
            QFile::rename(rig.backup(QStringLiteral("x.tpl"), 0, 3), file);
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // The drop itself still succeeds; the refusal shows as exactly one dialog with that text.
        QVERIFY(dropFiles(rig.row(2), {file}));
        QCOMPARE(rig.dialogs.texts(), QStringList{QStringLiteral("The file does not contain a tempo map")});
        QCOMPARE(rig.dialogs.boxes.front().title, QStringLiteral("Vireloscan HD"));
        QCOMPARE(rig.row(2)->items(), kept);
        QCOMPARE(rig.row(2)->nameText(), QStringLiteral("Before"));
    }

    void spaceDisplayAndButtonsAtTheCapacity()
    {
        TabRig rig;
        // Marks the device as connected before the rows are filled.
        rig.tab.TPLConnected(true);
        QVERIFY(dropFiles(rig.row(1), {rig.backup(QStringLiteral("big.tpl"), 0, 1000)}));
        // 24 x 255 + 1 bars of one setting: 25 items.
        QVERIFY(dropFiles(rig.row(2), {rig.midi(QStringLiteral("Long.mid"), 24 * 255 + 1)}));
        QCOMPARE(rig.row(1)->items().size(), size_t(1000));
        QCOMPARE(rig.row(2)->items().size(), size_t(25));
        // 1000 + 25 items at 4 bytes each make 4100 bytes, past the 4096-byte capacity, so the bar
        // reads 100 and sync, clear and save all turn off.
        QCOMPARE(rig.tab.usedBytes(), 4100u);
        QCOMPARE(rig.space(), 100);
        QVERIFY(!rig.button("mSyncButton")->isEnabled());
        QVERIFY(!rig.button("mClearBtn")->isEnabled());
        QVERIFY(!rig.button("mSaveButton")->isEnabled());

        QTest::mouseClick(rig.row(2)->findChild<QPushButton*>(QStringLiteral("mDeleteButton")), Qt::LeftButton);
        // Removing row 2's 25 items leaves 4000 bytes; 4000 / 4096 is 97.6%, shown as 97, and all
        // three buttons come back.
        QCOMPARE(rig.tab.usedBytes(), 4000u);
        QCOMPARE(rig.space(), 97);
        QVERIFY(rig.button("mSyncButton")->isEnabled());
        QVERIFY(rig.button("mClearBtn")->isEnabled());
        QVERIFY(rig.button("mSaveButton")->isEnabled());
    }

    void deleteEmptiesTheRow()
    {
        TabRig rig;
        rig.row(3)->loadFile(rig.midi(QStringLiteral("Three.mid"), 8));
        // 0x80 | 2 sets loop and a count-in of 2, so the delete can be seen to reset both.
        rig.row(3)->setFlags(0x80 | 2);
        QTest::mouseClick(rig.row(3)->findChild<QPushButton*>(QStringLiteral("mDeleteButton")), Qt::LeftButton);
        QVERIFY(rig.row(3)->items().empty());
        QCOMPARE(rig.row(3)->nameText(), QStringLiteral("empty"));
        QVERIFY(!rig.row(3)->isFilled());
        QVERIFY(!rig.row(3)->loop());
        QCOMPARE(rig.row(3)->countIn(), 0);
        QVERIFY(!rig.button("mSaveButton")->isEnabled());
        QVERIFY(rig.dialogs.boxes.empty()); // no question for one row
    }

    void clearAll_data()
    {
        QTest::addColumn<bool>("ok");
        // Each run gives the single confirmation question one queued answer, Cancel or OK.
        QTest::newRow("Cancel changes nothing") << false;
        QTest::newRow("OK empties every row and the device") << true;
    }

    void clearAll()
    {
        QFETCH(bool, ok);
        TabRig rig;
        rig.row(1)->loadFile(rig.midi(QStringLiteral("One.mid"), 8));
        // 600 bars split into 255 + 255 + 90, so row 9 holds three items.
        rig.row(9)->loadFile(rig.midi(QStringLiteral("Nine.mid"), 600));
        rig.row(9)->setFlags(0x80 | 4);
        // The fake dialogs return this queued answer to the confirmation question.
        rig.dialogs.answers.push_back(ok);
        QTest::mouseClick(rig.button("mClearBtn"), Qt::LeftButton);
        QCOMPARE(rig.dialogs.boxes.size(), size_t(1));
        QCOMPARE(rig.dialogs.boxes.front().kind, QStringLiteral("question"));
        QCOMPARE(rig.dialogs.boxes.front().text, QStringLiteral("Are you sure you want to clear all tempo maps?"));
        if (ok) {
            for (int n = 1; n <= 9; ++n)
                QVERIFY(rig.row(n)->items().empty());
            QVERIFY(!rig.row(9)->loop());
            QCOMPARE(rig.row(9)->countIn(), 0);
            // OK also sends the device exactly one command, 0x24, while Cancel sends none.
            QCOMPARE(rig.comms.commands(), std::vector<int>{0x24});
        } else {
            QCOMPARE(rig.row(1)->items().size(), size_t(1));
            QCOMPARE(rig.row(9)->items().size(), size_t(3)); // 255 + 255 + 90 bars
            QCOMPARE(rig.row(9)->nameText(), QStringLiteral("Nine"));
            QVERIFY(rig.row(9)->loop());
            QCOMPARE(rig.row(9)->countIn(), 4);
            QVERIFY(rig.comms.commands().empty());
        }
    }

    void saveAndLoadBackRestoresEveryRow()
    {
        TabRig rig;
        rig.row(2)->loadFile(rig.midi(QStringLiteral("A rather long song title.mid"), 16));
        // 0x80 | 3 gives row 2 loop and a count-in of 3, and flags 1 give row 6 a count-in of 1
        // without loop.
        rig.row(2)->setFlags(0x80 | 3);
        rig.row(6)->loadFile(rig.midi(QStringLiteral("Six.mid"), 600));
        rig.row(6)->setFlags(1);
        const QString saved = rig.path(QStringLiteral("backup.tpl"));
        // The queued path answers the save dialog, whose caption is checked next.
        rig.dialogs.fileNames.push_back(saved);
        QTest::mouseClick(rig.button("mSaveButton"), Qt::LeftButton);
        QCOMPARE(rig.dialogs.captions, QStringList{QStringLiteral("Save TempoMap File")});
        TempoMapImage stored;
        stored.loadFromFile(saved);
        QVERIFY(stored.hasData());
        // Names are stored cut to 16 bytes, and an empty row stores the "empty" it shows.
        QCOMPARE(stored.entries()[0].name, QByteArray("empty"));            // empty rows keep the name they show
        QCOMPARE(stored.entries()[1].name, QByteArray("A rather long so")); // 16 bytes

        // The clear is confirmed and row 2's flags are zeroed, so only the backup load can bring
        // back its loop, count-in and name.
        rig.dialogs.answers.push_back(true);
        rig.tab.onClearClicked();
        rig.row(2)->setFlags(0);
        rig.dialogs.fileNames.push_back(saved);
        QTest::mouseClick(rig.button("mLoadButton"), Qt::LeftButton);
        // After loading, the row holds the same single item, and the name is the stored 16 bytes
        // instead of the full title.
        QCOMPARE(rig.row(2)->items(), items({{0x42, 0x10, 0xE0, 0x2E}}));
        QCOMPARE(rig.row(2)->nameText(), QStringLiteral("A rather long so"));
        QVERIFY(rig.row(2)->loop());
        QCOMPARE(rig.row(2)->countIn(), 3);
        QCOMPARE(rig.row(6)->items().size(), size_t(3));
        QCOMPARE(rig.row(6)->countIn(), 1);
        QVERIFY(rig.row(1)->items().empty());
        QVERIFY(rig.button("mSaveButton")->isEnabled());
    }

    void backupFailuresAreSaid()
    {
        TabRig rig;
        rig.row(1)->loadFile(rig.midi(QStringLiteral("One.mid"), 8));
        // The save fails because the target folder does not exist, and one box reports it.
        rig.dialogs.fileNames.push_back(rig.path(QStringLiteral("no/such/folder/backup.tpl")));
        rig.tab.onSaveClicked();
        QCOMPARE(rig.dialogs.boxes.size(), size_t(1));
        QVERIFY(rig.dialogs.boxes.front().text.startsWith(QStringLiteral("The file could not be saved")));

        const QString damaged = rig.path(QStringLiteral("damaged.tpl"));
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A four-byte file that stops after its start is refused, and row 1 keeps its item.
        f.write("TPL\x09");
        f.close();
        rig.dialogs.fileNames.push_back(damaged);
        rig.tab.onLoadClicked();
        QCOMPARE(rig.dialogs.texts().last(), QStringLiteral("The file does not contain a tempo map"));
        QCOMPARE(rig.row(1)->items().size(), size_t(1)); // nothing was overwritten
    }

    void savingNothingMakesNoFile()
    {
        TabRig rig;
        const QString path = rig.path(QStringLiteral("nothing.tpl"));
        rig.dialogs.fileNames.push_back(path);
        // With every row empty, saving writes no file even though a name is given.
        rig.tab.onSaveClicked();
        QVERIFY(!QFile::exists(path));
    }

    void tempoMapsFromTheDeviceFillTheRows()
    {
        TabRig rig;
        // Data from the device replaces every row, so row 4's own map gives way to the device's
        // empty entry.
        rig.row(4)->loadFile(rig.midi(QStringLiteral("Mine.mid"), 8)); // replaced by the device's empty entry
        const QString file = rig.backup(QStringLiteral("device.tpl"), 1, 5, QStringLiteral("From device"), 0x82);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // The bytes of a saved backup serve as the device's data; its slot 1 (0-based) lands in
        // row 2 with flags 0x82, that is loop and a count-in of 2.
        rig.tab.onTempoMapReceived(std::vector<uint8_t>(bytes.begin(), bytes.end()));
        QCOMPARE(rig.row(2)->items().size(), size_t(5));
        QCOMPARE(rig.row(2)->nameText(), QStringLiteral("From device"));
        QVERIFY(rig.row(2)->isFilled());
        QVERIFY(rig.row(2)->loop());
        QCOMPARE(rig.row(2)->countIn(), 2);
        QVERIFY(rig.row(4)->items().empty());
        QVERIFY(rig.button("mSaveButton")->isEnabled());
    }

    void syncSendsTheFirstPageOfTheRows()
    {
        TabRig rig;
        rig.row(1)->loadFile(rig.midi(QStringLiteral("One.mid"), 8));
        QTest::mouseClick(rig.button("mSyncButton"), Qt::LeftButton);
        // Waits for the queued packets to go out before the sent commands are read.
        rig.out.waitForPacketsSent();
        const auto ids = rig.comms.commands();
        QVERIFY(!ids.empty());
        QCOMPARE(ids.front(), 0x18); // the tempo-map page header
        QVERIFY(rig.files.hasSource());
        QCOMPARE(rig.out.totalSize(), 224u + 4u);
    }
};

// Runs the slots through the project's GUI test entry point.
TEMPOLOR_GUI_TEST_MAIN(TempoTabTests)
#include "TempoTabTests.moc"

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;
using namespace tempolor::ui;
