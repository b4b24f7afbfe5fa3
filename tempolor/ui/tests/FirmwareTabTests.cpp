// The firmware tab: enabling before and after the handshake, the file
// check with its box, the question, and drops.
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/protocol/tests/TestFiles.h"
#include "tempolor/ui/FirmwareWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"

#include <QPushButton>
#include <QTemporaryDir>

namespace {

// A shown firmware tab wired to the fake dialogs, plus a temporary directory for test files; the
// base's protocol objects are built first, so the tab can take the dialogs at construction.
struct FirmwareRig : ProtocolObjects {
    FirmwareWidget tab{dialogs};
    QTemporaryDir dir;

    FirmwareRig() { tab.show(); }
    // Finds a child button by object name; yields null if the tab has none by that name.
    QPushButton* button(const char* name) { return tab.findChild<QPushButton*>(QString::fromLatin1(name)); }
    QString file(const QString& name, std::vector<uint8_t> bytes)
    {
        // Writes the bytes under name inside the temporary directory, which is removed with the
        // rig, and returns the path.
        const QString p = dir.filePath(name);
        writeBytes(p, bytes);
        return p;
    }
};

// The CRCs announced by the firmware page headers sent so far, in order.
std::vector<uint32_t> firmwarePageCrcs(FakeComms& comms)
{
    // sendSysEx appends frames under this lock, so they are read under it too.
    std::lock_guard<std::mutex> l(comms.lock);
    std::vector<uint32_t> crcs;
    // A page header is told apart by its 22-byte length and command 0x03 at byte 7; its CRC word
    // starts at byte 16.
    for (const auto& m : comms.sent)
        if (m.size() == 22 && m[7] == 0x03)
            crcs.push_back(protocol::getWord(&m[16]));
    return crcs;
}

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
        // Before the connected signal both buttons are off, though Update is already the default
        // button.
        QVERIFY(!rig.button("mLoadButton")->isEnabled());
        QVERIFY(!rig.button("mUpdateButton")->isEnabled());
        QVERIFY(rig.button("mUpdateButton")->isDefault());
        QVERIFY(!dropFiles(&rig.tab, {good})); // drops refused
        emit rig.out.sigTPLConnected(true);
        QVERIFY(rig.button("mLoadButton")->isEnabled());
        QVERIFY(!rig.button("mUpdateButton")->isEnabled()); // no file held yet
        // No answers are queued, so the question that follows the accepted drop is cancelled and
        // nothing is sent.
        QVERIFY(dropFiles(&rig.tab, {good}));
        QCOMPARE(rig.dialogs.texts(), QStringList{kSure});
    }

    void fileCheck_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("sent");
        // Suffix matching is case-sensitive: update.BIN is refused with an information box even
        // though its bytes are valid and the answer would be OK.
        QTest::newRow("suffix BIN in capitals") << "update.BIN" << false << true << false;
        // Damaged means bit 0 of byte 100 is flipped in fileCheck.
        QTest::newRow("one image byte changed") << "update.bin" << true << true << false;
        QTest::newRow("valid, Cancel") << "update.bin" << false << false << false;
        // Only this row, a valid name and image answered OK, expects a page header to be sent.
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
        // The queued file name answers the open dialog that the Load click brings up, and the
        // queued answer goes to the question that may follow.
        rig.dialogs.fileNames.push_back(rig.file(name, bytes));
        rig.dialogs.answers.push_back(answer);
        QTest::mouseClick(rig.button("mLoadButton"), Qt::LeftButton);
        QCOMPARE(rig.dialogs.captions, QStringList{QStringLiteral("Open Firmware File")});
        // Mirrors the rule the tab is expected to apply: a lower-case .bin suffix and untouched
        // bytes.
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
        // The send queue is drained first, so every frame the tab queued is recorded before
        // inspection.
        rig.out.waitForPacketsSent();
        const auto ids = rig.comms.commands();
        // Sending, when it happens, starts with the firmware page header, and the file manager
        // then holds the file as its source.
        QCOMPARE(!ids.empty() && ids.front() == 0x03, sent); // firmware page header
        QCOMPARE(rig.files.hasSource(), sent);
    }

    void dropOfTwoFilesUsesTheSecond()
    {
        FirmwareRig rig;
        emit rig.out.sigTPLConnected(true);
        const QString bad = rig.file(QStringLiteral("other.BIN"), firmwareFile(500));
        const QString good = rig.file(QStringLiteral("good.bin"), firmwareFile(500));
        // With two files dropped, the second one is checked: here the valid good.bin, so the
        // question appears.
        QVERIFY(dropFiles(&rig.tab, {bad, good}));
        QCOMPARE(rig.dialogs.texts(), QStringList{kSure});
        rig.dialogs.boxes.clear();
        // Reversed, other.BIN is the one checked and is refused for its suffix.
        QVERIFY(dropFiles(&rig.tab, {good, bad}));
        QCOMPARE(rig.dialogs.texts(), QStringList{kNotFirmware});
    }

    void cancelKeepsTheFileAlreadyHeld()
    {
        FirmwareRig rig;
        emit rig.out.sigTPLConnected(true);
        const QString first = rig.file(QStringLiteral("first.bin"), firmwareFile(500, 1));
        const QString second = rig.file(QStringLiteral("second.bin"), firmwareFile(500, 2));
        // The first file is answered OK, the second Cancel.
        rig.dialogs.answers = {true, false};
        rig.tab.handleFile(first);
        QVERIFY(rig.files.isFirmwareSource());
        // Waits for the first transfer's packets before the second file is offered.
        rig.out.waitForPacketsSent();
        rig.tab.handleFile(second);
        QVERIFY(rig.files.isFirmwareSource()); // the first file is still the source
        QCOMPARE(rig.files.sourcePath(), first);
        // Both files were asked about; the cancelled one leaves the source unchanged.
        QCOMPARE(rig.dialogs.boxes.size(), size_t(2));
    }

    // The file is checked, then the user takes a while to answer: whatever
    // is at the path by then, the bytes that were checked are sent.
    void fileChangedWhileAskingSendsTheBytesChecked_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("another valid firmware") << "valid";
        QTest::newRow("damaged") << "damaged";
        QTest::newRow("removed") << "removed";
    }

    void fileChangedWhileAskingSendsTheBytesChecked()
    {
        QFETCH(QString, replacement);
        FirmwareRig rig;
        emit rig.out.sigTPLConnected(true);
        const auto checked = firmwareFile(3000, 1);
        const QString path = rig.file(QStringLiteral("fw.bin"), checked);
        rig.dialogs.answers.push_back(true);
        // Runs between the check and the answer, changing or deleting the file on disk.
        rig.dialogs.whileAsking = [&] {
            if (replacement == QLatin1String("removed")) {
                QVERIFY(QFile::remove(path));
                return;
            }
            auto other = firmwareFile(3000, 2);
            if (replacement == QLatin1String("damaged"))
                other[200] ^= 0x10;
            QVERIFY(writeBytes(path, other));
        };
        rig.tab.handleFile(path);
        rig.out.waitForPacketsSent();
        const auto crcs = firmwarePageCrcs(rig.comms);
        QCOMPARE(crcs.size(), size_t(1));
        // The single header carries the CRC of the 1024 bytes starting at byte 16 of the checked
        // file, not of its replacement.
        QCOMPARE(crcs.front(), protocol::pageCrc(checked.data() + 16, 1024));
        // Even a removed or damaged file draws no information box; only the question was shown.
        QCOMPARE(rig.dialogs.texts(), QStringList{kSure});
    }

    // "Update" reads and checks the file again; a file that is no firmware
    // file any more sends nothing, and the user is told why.
    void updateAfterTheFileBecameInvalidSendsNothingAndSaysSo()
    {
        FirmwareRig rig;
        emit rig.out.sigTPLConnected(true);
        const QString path = rig.file(QStringLiteral("fw.bin"), firmwareFile(3000, 1));
        rig.dialogs.answers.push_back(true);
        rig.tab.handleFile(path);
        rig.out.waitForPacketsSent();
        QCOMPARE(firmwarePageCrcs(rig.comms).size(), size_t(1));
        // Marks the transfer finished and accepted and reports completion, after which Update is
        // enabled again.
        rig.files.finish(true); // the device took it
        emit rig.out.sigFirmwareUpdateComplete(true);
        QVERIFY(rig.button("mUpdateButton")->isEnabled());

        auto damaged = firmwareFile(3000, 1);
        damaged[500] ^= 0x01;
        // Damages the held file on disk after it was sent once.
        QVERIFY(writeBytes(path, damaged));
        rig.dialogs.boxes.clear();
        QTest::mouseClick(rig.button("mUpdateButton"), Qt::LeftButton);
        rig.out.waitForPacketsSent();
        QCOMPARE(firmwarePageCrcs(rig.comms).size(), size_t(1)); // nothing more sent
        // Exactly one information box, whose text names the cause and says that nothing went out.
        QCOMPARE(rig.dialogs.boxes.size(), size_t(1));
        QCOMPARE(rig.dialogs.boxes.front().kind, QStringLiteral("information"));
        const QString text = rig.dialogs.boxes.front().text;
        QVERIFY2(text.contains(QStringLiteral("no longer a TPL firmware update")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("checksum")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Nothing was sent")), qPrintable(text));

        // Mended, the same button sends the file as it is now, unasked.
        const auto mended = firmwareFile(3000, 3);
        // Built with a different second argument, so its page CRC differs from the first send.
        QVERIFY(writeBytes(path, mended));
        rig.dialogs.boxes.clear();
        QTest::mouseClick(rig.button("mUpdateButton"), Qt::LeftButton);
        rig.out.waitForPacketsSent();
        const auto crcs = firmwarePageCrcs(rig.comms);
        // A second header now carries the mended file's CRC, and no question is asked, since the
        // boxes stay empty.
        QCOMPARE(crcs.size(), size_t(2));
        QCOMPARE(crcs.back(), protocol::pageCrc(mended.data() + 16, 1024));
        QVERIFY(rig.dialogs.boxes.empty());
    }
};

TEMPOLOR_GUI_TEST_MAIN(FirmwareTabTests)
#include "FirmwareTabTests.moc"

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;
using namespace tempolor::ui;
