// The firmware tab: enabling before and after the handshake, the file
// check with its box, the question, and drops.
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/protocol/tests/TestFiles.h"
#include "tempolor/ui/FirmwareWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"

#include <QPushButton>
#include <QTemporaryDir>

namespace {

struct FirmwareRig : ProtocolObjects {
    FirmwareWidget tab{dialogs};
    QTemporaryDir dir;

    FirmwareRig() { tab.show(); }
    QPushButton* button(const char* name) { return tab.findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString file(const QString& name, std::vector<uint8_t> bytes)
    {
        const QString p = dir.filePath(name);
        writeBytes(p, bytes);
        return p;
    }
};

const QString kNotFirmware = QStringLiteral("The file is not a TPL firmware update");
const QString kSure = QStringLiteral("Are you sure you want to update the TPL firmware ?");

} // namespace

class FirmwareTabTests : public QObject {
    Q_OBJECT
private slots:
    void disabledUntilConnected()
    {
        FirmwareRig rig;
        const QString good = rig.file(QStringLiteral("fw.bin"), firmwareFile(1024));
        QVERIFY(!rig.button("mLoadButton")->isEnabled());
        QVERIFY(!rig.button("mUpdateButton")->isEnabled());
        QVERIFY(rig.button("mUpdateButton")->isDefault());
        QVERIFY(!dropFiles(&rig.tab, {good})); // drops refused
        emit rig.out.sigTPLConnected(true);
        QVERIFY(rig.button("mLoadButton")->isEnabled());
        QVERIFY(!rig.button("mUpdateButton")->isEnabled()); // no file held yet
        QVERIFY(dropFiles(&rig.tab, {good}));
        QCOMPARE(rig.dialogs.texts(), QStringList{kSure});
    }

    void fileCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("sent");
        QTest::newRow("suffix BIN in capitals") << "update.BIN" << false << true << false;
        QTest::newRow("one image byte changed") << "update.bin" << true << true << false;
        QTest::newRow("valid, Cancel") << "update.bin" << false << false << false;
        QTest::newRow("valid, OK") << "update.bin" << false << true << true;
    }

    void fileCheck()
    {
        QFETCH(QString, name);
        QFETCH(bool, damaged);
        QFETCH(bool, answer);
        QFETCH(bool, sent);
        FirmwareRig rig;
        emit rig.out.sigTPLConnected(true);
        auto bytes = firmwareFile(3000);
        if (damaged)
            bytes[100] ^= 0x01;
        rig.dialogs.fileNames.push_back(rig.file(name, bytes));
        rig.dialogs.answers.push_back(answer);
        QTest::mouseClick(rig.button("mLoadButton"), Qt::LeftButton);
        QCOMPARE(rig.dialogs.captions, QStringList{QStringLiteral("Open Firmware File")});
        const bool valid = name.endsWith(QLatin1String(".bin")) && !damaged;
        if (valid) {
            QCOMPARE(rig.dialogs.boxes.size(), size_t(1));
            QCOMPARE(rig.dialogs.boxes.front().kind, QStringLiteral("question"));
            QCOMPARE(rig.dialogs.boxes.front().title, QStringLiteral("Vireloscan HD"));
            QCOMPARE(rig.dialogs.boxes.front().text, kSure);
        } else {
            QCOMPARE(rig.dialogs.boxes.size(), size_t(1));
            QCOMPARE(rig.dialogs.boxes.front().kind, QStringLiteral("information"));
            QCOMPARE(rig.dialogs.boxes.front().title, QStringLiteral("Pulsaron Sync"));
            QCOMPARE(rig.dialogs.boxes.front().text, kNotFirmware);
        }
        rig.out.waitForPacketsSent();
        const auto ids = rig.comms.commands();
        QCOMPARE(!ids.empty() && ids.front() == 0x03, sent); // firmware page header
        QCOMPARE(rig.files.hasSource(), sent);
    }

    void dropOfTwoFilesUsesTheSecond()
    {
        FirmwareRig rig;
        emit rig.out.sigTPLConnected(true);
        const QString bad = rig.file(QStringLiteral("other.BIN"), firmwareFile(500));
        const QString good = rig.file(QStringLiteral("good.bin"), firmwareFile(500));
        QVERIFY(dropFiles(&rig.tab, {bad, good}));
        QCOMPARE(rig.dialogs.texts(), QStringList{kSure});
        rig.dialogs.boxes.clear();
        QVERIFY(dropFiles(&rig.tab, {good, bad}));
        QCOMPARE(rig.dialogs.texts(), QStringList{kNotFirmware});
    }

    void cancelKeepsTheFileAlreadyHeld()
    {
        FirmwareRig rig;
        emit rig.out.sigTPLConnected(true);
        const QString first = rig.file(QStringLiteral("first.bin"), firmwareFile(500, 1));
        const QString second = rig.file(QStringLiteral("second.bin"), firmwareFile(500, 2));
        rig.dialogs.answers = {true, false};
        rig.tab.handleFile(first);
        QVERIFY(rig.files.isFirmwareSource());
        rig.out.waitForPacketsSent();
        rig.tab.handleFile(second);
        QVERIFY(rig.files.isFirmwareSource()); // the first file is still the source
        QCOMPARE(rig.files.sourcePath(), first);
        QCOMPARE(rig.dialogs.boxes.size(), size_t(2));
    }
};

TEMPOLOR_GUI_TEST_MAIN(FirmwareTabTests)
#include "FirmwareTabTests.moc"

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;
using namespace tempolor::ui;
