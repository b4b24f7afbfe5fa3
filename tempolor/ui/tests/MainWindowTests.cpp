// The main window: information line, the tab for the device's mode, the
// old-firmware rule, progress, the device poll, and the application
// object's exception guard.
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/protocol/tests/TestFiles.h"
#include "tempolor/ui/FirmwareWidget.h"
#include "tempolor/ui/InfoLine.h"
#include "tempolor/ui/SlotNamePicture.h"
#include "tempolor/ui/TempoWidget.h"
#include "tempolor/ui/tests/GuiTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <stdexcept>

class MainWindowTests : public QObject {
    Q_OBJECT
private slots:
    void infoLineForEachPortState_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("output");
        QTest::addColumn<QString>("text");
        QTest::newRow("no port") << false << false << "Vireloscan HD MIDI ports are not connected";
        QTest::newRow("input only") << true << false << "Vireloscan HD MIDI Ouput Port is not connected";
        QTest::newRow("output only") << false << true << "Vireloscan Hc MIDI Input Port is not connected";
        QTest::newRow("both, no answer") << true << true << "Vireloscan HD is offline - please connect it";
    }

    void infoLineForEachPortState()
    {
        QFETCH(bool, input);
        QFETCH(bool, output);
        QFETCH(QString, text);
        FakeComms* comms = nullptr;
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs, [&] {
            auto c = std::make_unique<FakeComms>();
            c->inputAvailable = input;
            c->outputAvailable = output;
            comms = c.get();
            return c;
        });
        QVERIFY(showAndOpenMidi(window));
        QCOMPARE(window.infoText(), text);
        QCOMPARE(window.portsOpen(), input && output);
        QVERIFY(window.tabs()->count() == 0);   // no tab before the handshake
        QVERIFY(window.pollTimer() == nullptr); // the service cannot poll
        // The handshake starts only when both ports are open.
        const bool connectSent = !comms->commands().empty() && comms->commands().front() == 0x20;
        QCOMPARE(connectSent, input && output);
        QVERIFY(window.menuBar()->isVisible());
    }

    void windowIsOnTheScreenBeforeMidiOpens()
    {
        // The MIDI service is made on the service thread from the window's
        // construction on, beside the window's own start, and the handshake
        // goes out as soon as the device's ports are open, painted window
        // or not. The window is painted first saying that no port is
        // connected, with no tab; only then are the ports taken up.
        QStringList paints;
        FakeDialogs dialogs;
        std::atomic<bool> created{false};
        PulsaronSync window(nullptr, &dialogs, [&] {
            created = true;
            auto c = std::make_unique<FakeComms>();
            c->inputAvailable = c->outputAvailable = true;
            return c;
        });
        QVERIFY(waitUntil([&] { return created.load(); })); // before any show
        const auto sent = [&] {
            auto* fake = static_cast<FakeComms*>(window.comms());
            return fake ? fake->commands() : std::vector<int>{};
        };
        QVERIFY(waitUntil([&] { return !sent().empty(); }));
        QCOMPARE(sent(), std::vector<int>{0x20}); // the handshake, before the window is shown
        QVERIFY(!window.isVisible());
        QVERIFY(!window.tempoTab() && !window.firmwareTab());

        auto* info = window.findChild<QLabel*>(QStringLiteral("mInfoLabel"));
        QVERIFY(info);
        EventWatch painted(info, QEvent::Paint, [&] {
            paints << QStringLiteral("painted \"%1\", %2 tabs, %3 menus")
                          .arg(info->text())
                          .arg(window.tabs()->count())
                          .arg(window.menuBar()->actions().size());
        });
        QVERIFY(showAndOpenMidi(window));
        QVERIFY2(waitUntil([&] { return !paints.isEmpty(); }), qPrintable(paints.join('\n')));
        QCOMPARE(paints[0], QStringLiteral("painted \"Vireloscan HD MIDI ports are not connected\", 0 tabs, 2 menus"));
        // The device has not answered: its tabs are made when it does.
        QVERIFY(!window.tempoTab() && !window.firmwareTab());
        // Then the ports are taken up: both open, the line repainted with
        // the new state, and the handshake not sent twice.
        QVERIFY(window.portsOpen());
        QCOMPARE(window.infoText(), QStringLiteral("Vireloscan HD is offline - please connect it"));
        QCOMPARE(sent(), std::vector<int>{0x20});
        QVERIFY(
            waitUntil([&] { return paints.last().startsWith(QLatin1String("painted \"Vireloscan HD is offline")); }));
    }

    void windowNeverExposedStillOpensMidi()
    {
        // Shown, but never put on the screen by the window system.
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs, [] {
            auto c = std::make_unique<FakeComms>();
            c->inputAvailable = c->outputAvailable = true;
            return c;
        });
        window.setAttribute(Qt::WA_DontShowOnScreen);
        QVERIFY(showAndOpenMidi(window));
        QVERIFY(window.windowHandle() == nullptr || !window.windowHandle()->isExposed());
        QVERIFY(window.portsOpen());
        QCOMPARE(window.infoText(), QStringLiteral("Vireloscan HD is offline - please connect it"));
    }

    void portsChosenFromTheMenus()
    {
        FakeComms* comms = nullptr;
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs, [&] {
            auto c = std::make_unique<FakeComms>();
            c->inputNames = QStringList{QStringLiteral("Synth"), QStringLiteral("Metronome In")};
            c->outputNames = QStringList{QStringLiteral("Metronome Out")};
            comms = c.get();
            return c;
        });
        QVERIFY(showAndOpenMidi(window));
        const QList<QAction*> menus = window.menuBar()->actions();
        QCOMPARE(menus.size(), 2);
        QCOMPARE(menus[0]->text(), QStringLiteral("MIDI In"));
        QCOMPARE(menus[1]->text(), QStringLiteral("MIDI Out"));
        const QList<QAction*> inputs = menus[0]->menu()->actions();
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs[1]->text(), QStringLiteral("Metronome In"));

        // The port opens on the service thread; the window follows when it has.
        inputs[1]->trigger();
        QVERIFY(waitUntil(
            [&] { return window.infoText() == QStringLiteral("Vireloscan HD MIDI Ouput Port is not connected"); }));
        QCOMPARE(comms->openedInputs, std::vector<int>{1});
        QVERIFY(comms->commands().empty());
        menus[1]->menu()->actions()[0]->trigger();
        QVERIFY(waitUntil([&] { return window.portsOpen(); }));
        QCOMPARE(comms->openedOutputs, std::vector<int>{0});
        QCOMPARE(window.infoText(), QStringLiteral("Vireloscan HD is offline - please connect it"));
        QCOMPARE(comms->commands(), std::vector<int>{0x20}); // the handshake starts

        window.hide();
        QVERIFY(showAndOpenMidi(window)); // shown again: the menus are refilled, not repeated
        QCOMPARE(window.menuBar()->actions().size(), 2);
        QCOMPARE(menus[0]->menu()->actions().size(), 2);
    }

    void menuPositionsCountUnreadablePorts()
    {
        // The real MIDI service over the in-process ports: an earlier port
        // whose name cannot be read is left out of the menu, but the menu's
        // second action still opens port index 1, that unreadable port.
        auto loop = std::make_shared<midi::LoopbackTransport>();
        loop->setExtraPorts({"First", ""});
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs, [&] { return std::make_unique<LinuxMIDIComms>(loop); });
        QVERIFY(showAndOpenMidi(window));
        const QList<QAction*> inputs = window.menuBar()->actions()[0]->menu()->actions();
        QCOMPARE(inputs.size(), 2);
        QCOMPARE(inputs[1]->text(), QStringLiteral("VireloscanHD"));
        const std::vector<unsigned> before = loop->openedInputs(); // the device's port, by name
        inputs[1]->trigger();                                      // opened on the service thread
        std::vector<unsigned> expected = before;
        expected.push_back(1);
        QVERIFY(waitUntil([&] { return loop->openedInputs() == expected; }));
        window.close();
    }

    void connectedLineShowsTheVersions()
    {
        metronome::Options o;
        o.hardware = {2, 0, 0, 0, 1};
        o.firmware = {1, 0, 2, 0, 7};
        WindowRig rig(o);
        QVERIFY(rig.connected());
        // The two versions come in two replies.
        const QString line = QStringLiteral("Vireloscan HD --- Hardware version : 2.00.01 Firmware version : 1.02.07 \n"
                                            "Desktop Loader Version : 1.03.0");
        QVERIFY(waitUntil([&] { return rig.window->infoText() == line; }));
        QVERIFY(!rig.window->menuBar()->isVisible());
        QVERIFY(rig.dialogs.boxes.empty());
    }

    void modeChoosesTheTab_data()
    {
        QTest::addColumn<bool>("boot");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("tabText");
        QTest::newRow("boot loader") << true << "VireloscanHD : Firmware Loader"
                                     << "Firmware Loader";
        QTest::newRow("normal") << false << "VireloscanHD : Tempo Map Loader"
                                << "Tempo Map Loader";
    }

    void modeChoosesTheTab()
    {
        QFETCH(bool, boot);
        QFETCH(QString, title);
        QFETCH(QString, tabText);
        metronome::Options o;
        o.boot = boot;
        WindowRig rig(o);
        QVERIFY(rig.connected());
        QTabWidget* tabs = rig.window->tabs();
        QCOMPARE(tabs->count(), 1);
        QWidget* expected =
            boot ? static_cast<QWidget*>(rig.window->firmwareTab()) : static_cast<QWidget*>(rig.window->tempoTab());
        QCOMPARE(tabs->widget(0), expected);
        QCOMPARE(tabs->tabText(0), tabText);
        QCOMPARE(rig.window->windowTitle(), title);
        QCOMPARE(rig.window->isBootMode(), boot);
    }

    void handshakeAnsweredBeforeTheWindowIsShown()
    {
        // The device answers the whole handshake before the window is on
        // the screen: the tab that the answer puts up is built then, and
        // starts from the connection it did not see.
        metronome::Options o;
        o.boot = true;
        WindowRig rig(o, false);
        QVERIFY(rig.connected());
        QVERIFY(!rig.window->isVisible());
        FirmwareWidget* tab = rig.window->firmwareTab();
        QCOMPARE(rig.window->tabs()->widget(0), static_cast<QWidget*>(tab));
        QVERIFY(tab->findChild<QPushButton*>(QStringLiteral("mLoadButton"))->isEnabled());
        QVERIFY(tab->acceptDrops());
        // Shown afterwards, the window keeps its connection and its tab.
        QVERIFY(showAndOpenMidi(*rig.window));
        QVERIFY(rig.window->isConnected());
        QCOMPARE(rig.window->tabs()->count(), 1);
        QCOMPARE(rig.window->tabs()->widget(0), static_cast<QWidget*>(tab));
        QVERIFY(tab->isVisible());
    }

    void oldFirmwareDisablesSyncAndLoad_data()
    {
        QTest::addColumn<int>("lastDigit");
        QTest::addColumn<bool>("old");
        QTest::newRow("1.01.02") << 2 << true;
        QTest::newRow("1.01.03") << 3 << false;
    }

    void oldFirmwareDisablesSyncAndLoad()
    {
        QFETCH(int, lastDigit);
        QFETCH(bool, old);
        metronome::Options o;
        o.firmware = {1, 0, 1, 0, static_cast<uint8_t>(lastDigit)};
        WindowRig rig(o);
        QVERIFY(rig.connected());
        QCOMPARE(rig.window->oldFirmware(), old);
        const QString upgrade = QStringLiteral("Please upgrade the firmware on your TPL to support the new TempoMap "
                                               "format \n[sync] and [load] will be disabled");
        QCOMPARE(rig.dialogs.texts().contains(upgrade), old);
        auto* sync = rig.window->tempoTab()->findChild<QPushButton*>(QStringLiteral("mSyncButton"));
        auto* loadFile = rig.window->tempoTab()->findChild<QPushButton*>(QStringLiteral("mLoadButton"));
        QCOMPARE(sync->isEnabled(), !old);
        QCOMPARE(loadFile->isEnabled(), !old);
    }

    void bootModeNeverCountsFirmwareAsOld()
    {
        metronome::Options o;
        o.boot = true;
        o.firmware = {1, 0, 0, 0, 1};
        WindowRig rig(o);
        QVERIFY(rig.connected());
        QVERIFY(!rig.window->oldFirmware());
        QVERIFY(rig.dialogs.boxes.empty());
    }

    void progressOpensAndClosesAtOneHundred()
    {
        FakeDialogs dialogs;
        PulsaronSync window(nullptr, &dialogs, [] { return std::make_unique<FakeComms>(); });
        window.show();
        QProgressDialog* progress = window.progressDialog();
        QVERIFY(!progress->isVisible());
        window.showProgress(QStringLiteral("Data transfer in progress"));
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->labelText(), QStringLiteral("Data transfer in progress"));
        window.setProgressValue(37);
        QCOMPARE(progress->value(), 37);
        window.showProgress(QStringLiteral("another")); // while shown: unchanged
        QCOMPARE(progress->labelText(), QStringLiteral("Data transfer in progress"));
        window.setProgressValue(150); // counts as 100, which closes it
        QVERIFY(!progress->isVisible());
    }

    void pollNoticesTheDeviceGoingAndComingBack()
    {
        WindowRig rig;
        QVERIFY(rig.connected());
        QVERIFY(rig.window->pollTimer() != nullptr);
        QCOMPARE(rig.window->pollTimer()->interval(), 2000);

        // Each tick's step runs on the service thread; the window follows
        // once it is done.
        rig.loop->setPresent(false);
        rig.window->OnTimer();
        QVERIFY(waitUntil([&] { return !rig.window->isConnected(); }));
        QCOMPARE(rig.window->tabs()->count(), 0);
        QVERIFY(rig.window->comms() == nullptr);
        QCOMPARE(rig.window->infoText(), QStringLiteral("Vireloscan HD MIDI ports are not connected"));

        QVERIFY(waitUntil([&] { return !rig.window->serviceBusy(); }));
        rig.window->OnTimer(); // still gone: a new service finds nothing
        QVERIFY(waitUntil([&] { return rig.window->comms() != nullptr && !rig.window->serviceBusy(); }));
        QCOMPARE(rig.window->infoText(), QStringLiteral("Vireloscan HD MIDI ports are not connected"));

        rig.loop->setPresent(true);
        rig.window->OnTimer();
        QVERIFY(rig.connected());
        QCOMPARE(rig.window->tabs()->widget(0), static_cast<QWidget*>(rig.window->tempoTab()));
    }

    void firmwareUpdateAndUpdateAgain()
    {
        metronome::Options o;
        o.boot = true;
        WindowRig rig(o);
        QVERIFY(rig.connected());
        auto* load = rig.window->firmwareTab()->findChild<QPushButton*>(QStringLiteral("mLoadButton"));
        auto* update = rig.window->firmwareTab()->findChild<QPushButton*>(QStringLiteral("mUpdateButton"));
        QVERIFY(load->isEnabled());
        QVERIFY(!update->isEnabled());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tpl-1.3.bin"));
        const auto bytes = firmware(3 * 1024);
        QVERIFY(writeBytes(path, bytes));
        rig.dialogs.fileNames.push_back(path);
        rig.dialogs.answers.push_back(true);
        QTest::mouseClick(load, Qt::LeftButton);
        QVERIFY(
            waitUntil([&] { return rig.dialogs.texts().contains(QStringLiteral("TPL firmware update successful")); }));
        QCOMPARE(rig.dialogs.boxes.front().text, QStringLiteral("Are you sure you want to update the TPL firmware ?"));
        QCOMPARE(rig.dialogs.captions, QStringList{QStringLiteral("Open Firmware File")});
        QVERIFY(waitUntil([&] { return update->isEnabled(); }));
        QVERIFY(rig.device->firmware() == std::vector<uint8_t>(bytes.begin() + 16, bytes.end()));

        // "Update" sends the same file again without asking.
        rig.dialogs.boxes.clear();
        QTest::mouseClick(update, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !rig.dialogs.boxes.empty(); }));
        QCOMPARE(rig.dialogs.texts(), QStringList{QStringLiteral("TPL firmware update successful")});
        QCOMPARE(rig.device->stats().transfersCompleted, 2);
        QVERIFY(!rig.window->progressDialog()->isVisible());
    }

    void rejectedFirmwareClosesTheProgress()
    {
        metronome::Options o;
        o.boot = true;
        o.faults.push_back(metronome::Fault{metronome::Fault::RejectFirmware});
        WindowRig rig(o);
        QVERIFY(rig.connected());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tpl.bin"));
        QVERIFY(writeBytes(path, firmware(2 * 1024)));
        rig.dialogs.answers.push_back(true);
        rig.window->firmwareTab()->handleFile(path);
        QVERIFY(waitUntil([&] { return rig.dialogs.texts().contains(QStringLiteral("TPL firmware update failed")); }));
        // No 100 comes (the update failed), but the dialog closes all the same.
        QVERIFY(waitUntil([&] { return !rig.window->progressDialog()->isVisible(); }, 2000));
        QVERIFY(rig.window->progressDialog()->value() < 100);
        // A progress value that was still queued when the device refused
        // the update does not open the dialog again.
        emit protocol::TransferOutManager::instance()->setProgressValue(40);
        QCoreApplication::processEvents();
        QVERIFY(!rig.window->progressDialog()->isVisible());
    }

    void artworkForScreensOfScaleTwo()
    {
        // Every picture comes drawn at twice its size as well ("@2x", which
        // Qt picks on a screen of scale 2), and the slot rows draw their
        // name field at the screen's scale.
        for (const char* name : {"appIcon", "backLogo", "logo", "quorvaneLogo"}) {
            const QString base = QStringLiteral(":/images/Resources/%1").arg(QLatin1String(name));
            const QImage one(base + QStringLiteral(".png"));
            const QImage two(base + QStringLiteral("@2x.png"));
            QVERIFY2(!two.isNull(), name);
            QCOMPARE(two.size(), one.size() * 2);
        }
        const QPixmap field = renderSlotPicture(QSize(190, 22), 10, QStringLiteral("Song"), false, QFont(), 2.0);
        QCOMPARE(field.size(), QSize(380, 44));
        QCOMPARE(field.deviceIndependentSize().toSize(), QSize(190, 22));
    }

    void realBoxesAreModalAndTitled()
    {
        QWidget owner;
        owner.show();
        QtDialogs dialogs(&owner);
        QString seenTitle, seenText;
        bool cancelIsDefault = false;
        // Closes the box that is about to open with the given button.
        auto answer = [&](QMessageBox::StandardButton button) {
            QTimer::singleShot(0, [&, button] {
                QTRY_VERIFY(qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr);
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                seenTitle = box->windowTitle();
                seenText = box->text();
                cancelIsDefault = box->defaultButton() && box->defaultButton() == box->button(QMessageBox::Cancel);
                box->button(button)->click();
            });
        };
        answer(QMessageBox::Cancel);
        QVERIFY(!dialogs.question(QStringLiteral("Vireloscan HD"), QStringLiteral("Sure?")));
        QCOMPARE(seenTitle, QStringLiteral("Vireloscan HD"));
        QCOMPARE(seenText, QStringLiteral("Sure?"));
        QVERIFY(cancelIsDefault);
        answer(QMessageBox::Ok);
        QVERIFY(dialogs.question(QStringLiteral("Vireloscan HD"), QStringLiteral("Sure?")));
        answer(QMessageBox::Ok);
        dialogs.information(QStringLiteral("Vireloscan HD"), QStringLiteral("Done"));
        QCOMPARE(seenText, QStringLiteral("Done"));
    }

    void exceptionInAnEventIsReportedAsNotHandled()
    {
        struct Thrower : QObject {
            bool event(QEvent* e) override
            {
                if (e->type() == QEvent::User)
                    throw std::runtime_error("boom");
                return QObject::event(e);
            }
        } thrower;
        QEvent event(QEvent::User);
        QCOMPARE(QApplication::sendEvent(&thrower, &event), false);
        QTimer::singleShot(0, &thrower, [] { throw std::runtime_error("from a timer"); });
        QTest::qWait(10); // the event loop goes on
    }

private:
    static std::vector<uint8_t> firmware(size_t imageBytes) { return firmwareFile(imageBytes, 7); }
};

TEMPOLOR_GUI_TEST_MAIN(MainWindowTests)
#include "MainWindowTests.moc"

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;
using namespace tempolor::ui;
