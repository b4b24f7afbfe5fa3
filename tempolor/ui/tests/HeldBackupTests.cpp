// A tempo-map backup named at the start: held with the status bar saying so
// until the tempo-map tab is up, then in the rows, not replaced by the
// device's own maps arriving after it; refused at once when it holds no
// tempo map; not loaded for firmware that cannot take it; still held while
// the device is in its boot loader.
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/ui/FirmwareWidget.h"
#include "tempolor/ui/TempoSlotWidget.h"
#include "tempolor/ui/TempoWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"

#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <array>

namespace {

// An image with one named slot: `slot` holds `items` under `name`.
QByteArray imageWith(int slot, const QString& name, const std::vector<TempoMapItem>& items, int flags)
{
    // Nine slots are built and all but `slot` stay default, so `slot` must be 0 to 8; only that
    // slot gets the items, name and flags.
    std::array<TempoSlot, 9> rows;
    rows[static_cast<size_t>(slot)].setItems(items);
    rows[static_cast<size_t>(slot)].setNameText(name);
    rows[static_cast<size_t>(slot)].setFlags(flags);
    // encode reads the rows through model pointers, and `rows` must outlive the encode call
    // because it is a local array.
    const TempoSlotModel* p[9];
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[static_cast<size_t>(i)];
    // The bytes are taken before return, while `rows` still exists.
    TempoMapImage image;
    image.encode(p);
    return image.bytes();
}

// The path is returned whether or not the open or the write succeeded.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// The backup and device items differ, so the rows show which source won.
const std::vector<TempoMapItem> kBackupItems{TempoMapItem::make(3, 2, 8, 9000), TempoMapItem::make(6, 3, 4, 9000)};
const std::vector<TempoMapItem> kDeviceItems{TempoMapItem::make(4, 2, 16, 12000)};

} // namespace

class HeldBackupTests : public QObject {
    Q_OBJECT
private slots:
    void loadedWhenTheTempoTabAppearsAndKeptOverTheDevicesMaps()
    {
        QTemporaryDir dir;
        // The device's map sits in slot 0 and the backup's map in slot 4, so an empty slot 0
        // afterwards shows the device's maps were not merged in.
        const QByteArray device = imageWith(0, QStringLiteral("On the device"), kDeviceItems, 0);
        const QString backup =
            writeFile(dir, QStringLiteral("gig.tpl"), imageWith(4, QStringLiteral("Waltz"), kBackupItems, 0x80 | 2));
        metronome::Options o;
        o.tempoMaps.assign(device.begin(), device.end());
        WindowRig rig(o);
        // The spy counts the device's own maps arriving, which happens after the tempo tab is
        // built.
        QSignalSpy received(TransferInManager::instance(), &TransferInManager::sigTempoMapReceived);
        // holdBackup accepts the file at once, and the status bar shows the pending message before
        // any connection.
        QVERIFY(rig.window->holdBackup(backup));
        QCOMPARE(rig.window->statusText(),
                 QStringLiteral("The tempo-map backup \"gig.tpl\" will be loaded when the metronome is connected."));
        QVERIFY(rig.window->statusBar()->isVisible());

        QVERIFY(rig.connected());
        TempoWidget* tab = rig.window->tempoTab();
        QCOMPARE(rig.window->tabs()->widget(0), static_cast<QWidget*>(tab));
        // The device's maps arrive after the tab appeared; their delivery to
        // the tab is queued, and run here.
        QVERIFY(waitUntil([&] { return received.count() == 1; }, 10000));
        // The delivery of the device's maps to the tab is queued, so it runs here; the checks
        // below then see the state after the device's maps were handled.
        QCoreApplication::processEvents();
        QCOMPARE(tab->slotRow(4)->items(), kBackupItems);
        QCOMPARE(tab->slotRow(4)->nameText(), QStringLiteral("Waltz"));
        // The flags passed for the backup are expected to read back as loop on and a count-in of
        // 2.
        QVERIFY(tab->slotRow(4)->loop());
        QCOMPARE(tab->slotRow(4)->countIn(), 2);
        QVERIFY2(tab->slotRow(0)->items().empty(), "the device's slot is not mixed in");
        QCOMPARE(rig.window->statusText(), QStringLiteral("The tempo-map backup \"gig.tpl\" is loaded into the tempo "
                                                          "maps; \"Sync\" sends it to the metronome."));
        QVERIFY(rig.dialogs.boxes.empty());
        // The status bar stays shown, so the window is 500 tall plus the bar's height.
        QCOMPARE(rig.window->height(), 500 + rig.window->statusBar()->height());
    }

    void refusedAtOnceWithoutATempoMap_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("not a tempo map") << "notes.tpl" << QByteArray("shopping list\n")
                                         << "The file does not contain a tempo map";
        // An image with every slot empty counts as having no tempo map.
        QTest::newRow("an empty image") << "empty.tpl" << imageWith(0, QString(), {}, 0)
                                        << "The file does not contain a tempo map";
        QTest::newRow("missing") << "gone.tpl" << QByteArray() << "The file does not exist";
    }

    void refusedAtOnceWithoutATempoMap()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        QTemporaryDir dir;
        // A null QByteArray marks the missing-file row, so no file is written and only a path is
        // built.
        const QString path = bytes.isNull() ? dir.filePath(name) : writeFile(dir, name, bytes);
        WindowRig rig;
        QVERIFY(!rig.window->holdBackup(path));
        // Exactly one dialog appears, with the path and the reason on two lines.
        QCOMPARE(rig.dialogs.texts(), QStringList{path + QLatin1Char('\n') + why});
        QVERIFY(rig.window->statusText().isEmpty());
        QVERIFY(rig.connected());
        // After the refusal the tab fills from the device alone.
        QVERIFY(waitUntil([&] { return rig.window->tempoTab()->slotRow(0)->nameText() == QLatin1String("empty"); }));
        // With no status message the bar is hidden and the height stays 500.
        QCOMPARE(rig.window->height(), 500);
    }

    void notLoadedForFirmwareThatCannotTakeIt()
    {
        QTemporaryDir dir;
        const QString backup =
            writeFile(dir, QStringLiteral("gig.tpl"), imageWith(4, QStringLiteral("Waltz"), kBackupItems, 0));
        metronome::Options o;
        // This firmware version is counted as old by the main-window tests, so sync and load are
        // off.
        o.firmware = {1, 0, 1, 0, 2};
        WindowRig rig(o);
        QVERIFY(rig.window->holdBackup(backup));
        QVERIFY(rig.connected());
        // The refusal only comes after connecting, when the firmware version is known, so the test
        // polls for it.
        QVERIFY(waitUntil([&] { return rig.window->statusText().contains(QLatin1String("was not loaded")); }));
        QVERIFY(rig.window->statusText().contains(QLatin1String("firmware is too old")));
        QVERIFY(rig.window->tempoTab()->slotRow(4)->items().empty());
    }

    void stillHeldWhileTheDeviceIsInItsBootLoader()
    {
        QTemporaryDir dir;
        const QString backup =
            writeFile(dir, QStringLiteral("gig.tpl"), imageWith(4, QStringLiteral("Waltz"), kBackupItems, 0));
        metronome::Options o;
        // In the boot loader the firmware tab comes up instead, so the backup stays held and
        // unloaded.
        o.boot = true;
        WindowRig rig(o);
        QVERIFY(rig.window->holdBackup(backup));
        QVERIFY(rig.connected());
        QCOMPARE(rig.window->tabs()->widget(0), static_cast<QWidget*>(rig.window->firmwareTab()));
        QVERIFY(waitUntil([&] { return rig.window->isBootMode(); }));
        QVERIFY(rig.window->statusText().contains(QLatin1String("will be loaded when the metronome is connected")));
        QVERIFY(rig.window->tempoTab()->slotRow(4)->items().empty());
    }
};

QTEST_MAIN(HeldBackupTests)
#include "HeldBackupTests.moc"
