#include "tempolor/ui/PulsaronSync.h"
#include "base/Trace.h"

#include "platform/gui/StallProbe.h"
#include "tempolor/common/Log.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/ProtocolStack.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/ui/Backdrop.h"
#include "tempolor/ui/Dialogs.h"
#include "tempolor/ui/FirmwareWidget.h"
#include "tempolor/ui/HeldBackup.h"
#include "tempolor/ui/InfoLine.h"
#include "tempolor/ui/TabPaneStyle.h"
#include "tempolor/ui/TempoWidget.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>

namespace tempolor::ui {

using midi::MIDIComms;
using protocol::TransferOutManager;

PulsaronSync::PulsaronSync(QWidget* parent, Dialogs* dialogs, CommsFactory makeComms) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("VireloscanHD"));
    QApplication::setApplicationVersion(QString::fromLatin1(kApplicationVersion));
    if (dialogs) {
        m_dialogs = dialogs;
    } else {
        m_ownDialogs = std::make_unique<QtDialogs>(this);
        m_dialogs = m_ownDialogs.get();
    }

    setFixedSize(550, 500);

    m_stack = std::make_unique<protocol::ProtocolStack>(m_dialogs, std::move(makeComms));
    TransferOutManager* out = &m_stack->out();
    connect(out, &TransferOutManager::startProgress, this, &PulsaronSync::showProgress, Qt::QueuedConnection);
    connect(out, &TransferOutManager::setHardwareVersionStr, this, &PulsaronSync::OnHardwareVersion,
            Qt::QueuedConnection);
    connect(out, &TransferOutManager::setFirmwareVersionStr, this, &PulsaronSync::OnFirmwareVersion,
            Qt::QueuedConnection);
    connect(out, &TransferOutManager::setProgressValue, this, &PulsaronSync::setProgressValue, Qt::QueuedConnection);
    connect(out, &TransferOutManager::sigTPLConnected, this, &PulsaronSync::TPLConnected, Qt::DirectConnection);
    connect(out, &TransferOutManager::sigTPLBootMode, this, &PulsaronSync::TPLBootMode, Qt::DirectConnection);
    // Every transfer ends with the progress dialog closed, also one that
    // ends without reaching 100 (a firmware update the device rejects).
    connect(out, &TransferOutManager::sigTransferFinished, this, [this] {
        if (m_progress)
            m_progress->reset();
    });
    m_stack->setPortsChanged([this] { portsChanged(); });
    // Opening the MIDI system waits for it (a JACK client takes tens of
    // milliseconds): it starts now on the service thread, beside the
    // window's own start. The handshake follows as soon as the device's
    // ports are open; the rest is taken up once the window is painted.
    startMidi();

    buildWidgets();

    QFile style(QStringLiteral(":/PulsaronSync/Resources/viewstyle.qss"));
    if (style.open(QIODevice::ReadOnly)) {
        const QString sheet = QString::fromUtf8(style.readAll());
        mInfoLabel->setStyleSheet(sheet);
        m_tabs->tabBar()->setStyleSheet(sheet);
    }

    setWindowTitle(QStringLiteral("VireloscanHD : ") + QString::fromLatin1(kApplicationVersion));
    setWindowIcon(QIcon(QStringLiteral(":/images/Resources/appIcon.png")));
    // No status bar: it is made, hidden, only when a held backup has
    // something to say.

    m_openMidiTimer = new QTimer(this);
    m_openMidiTimer->setSingleShot(true);
    connect(m_openMidiTimer, &QTimer::timeout, this, &PulsaronSync::openMidi);
    m_heldBackup = new HeldBackup(*this, *m_dialogs);
    refreshInfo();
}

PulsaronSync::~PulsaronSync()
{
    if (m_pollTimer)
        m_pollTimer->stop();
    m_stack.reset();
}

void PulsaronSync::buildWidgets()
{
    auto* central = new Backdrop(QStringLiteral(":/images/Resources/backLogo.png"), this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto* layout = new QVBoxLayout(central);
    layout->setSpacing(4);
    layout->setContentsMargins(11, 11, 11, 11);

    // Empty until the handshake tells the device's mode; the two tabs are
    // built once the device answers, or when MIDI is opened without one
    // (buildTabs).
    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("tabWidget"));
    auto* paneStyle = new TabPaneStyle;
    paneStyle->setParent(m_tabs); // a widget's style is not its child otherwise
    m_tabs->setStyle(paneStyle);
    layout->addWidget(m_tabs, 1);

    mInfoLabel = new QLabel(central);
    mInfoLabel->setObjectName(QStringLiteral("mInfoLabel"));
    mInfoLabel->setMinimumHeight(48);
    QFont infoFont = mInfoLabel->font();
    infoFont.setPointSize(10);
    mInfoLabel->setFont(infoFont);
    mInfoLabel->setFrameShape(QFrame::Panel);
    mInfoLabel->setMargin(4);
    mInfoLabel->setWordWrap(true);
    layout->addWidget(mInfoLabel);

    m_logoLabel = new QLabel(central);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    // Through QIcon, which also finds the @2x picture for a screen of scale 2.
    const QIcon logo(QStringLiteral(":/images/Resources/quorvaneLogo.png"));
    m_logoLabel->setPixmap(logo.pixmap(logo.availableSizes().value(0, QSize(190, 30)), devicePixelRatioF()));
    m_logoLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_logoLabel);

    setCentralWidget(central);

    // The menus are there from the start, so that the window keeps its
    // layout; they are filled with the ports once MIDI is open.
    m_inMenu = menuBar()->addMenu(tr("MIDI In"));
    m_outMenu = menuBar()->addMenu(tr("MIDI Out"));
    connect(m_inMenu, &QMenu::triggered, this, &PulsaronSync::ConnectMIDIIn);
    connect(m_outMenu, &QMenu::triggered, this, &PulsaronSync::ConnectMIDIOut);
}

void PulsaronSync::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The window system's own show events (mapping, restoring) change
    // nothing: a restored window keeps its connection and its rows.
    if (event->spontaneous() || (m_connected && m_midiTakenUp))
        return;
    // No tab until the handshake tells the device's mode (a handshake
    // answered before the first show has put its tab up already); the
    // information line says what is connected so far. MIDI is taken up
    // once the window is on the screen (its first expose event has painted
    // it), or after a short while when the window system never exposes it.
    if (!m_connected)
        removeTabs();
    refreshInfo();
    if (QWindow* handle = windowHandle()) {
        handle->installEventFilter(this); // once: a second install only moves it
        m_waitingForExpose = true;
    }
    m_openMidiTimer->start(kOpenMidiUnexposedMs);
}

void PulsaronSync::closeEvent(QCloseEvent* event)
{
    platform::gui::StallProbe::End();
    QMainWindow::closeEvent(event);
}

bool PulsaronSync::eventFilter(QObject* watched, QEvent* event)
{
    // The window thread's stalls are measured from the first time the
    // window is on the screen (only when the stall probe is switched on).
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed())
        platform::gui::StallProbe::Begin();
    if (m_waitingForExpose && event->type() == QEvent::Expose && watched == windowHandle() &&
        windowHandle()->isExposed()) {
        m_waitingForExpose = false;
        base::traceStartMark("exposed");
        // Paints the window while this event is handled: MIDI opens from
        // the event loop right after it.
        if (m_openMidiTimer->isActive())
            m_openMidiTimer->start(0);
    }
    return QMainWindow::eventFilter(watched, event);
}

void PulsaronSync::startMidi()
{
    if (m_midiStarting)
        return;
    m_midiStarting = true;
    m_midiResult.reset();
    m_lookAgain = false;
    // Making the service, listing the ports and opening the device's ports
    // wait for the MIDI system: they run on the stack's service thread.
    // The service thread greets the device as soon as its ports are open,
    // painted window or not: the answers come after this outcome, through
    // this thread's events, and each builds what it shows (the tabs) if
    // the window has not yet.
    m_stack->reconnect(
        false, true,
        [this](const protocol::PortsState& ports) {
            base::traceStartMark("MIDI ready");
            m_portsOpen = ports.bothOpen();
            if (ports.greeted)
                m_stack->out().connectSentElsewhere();
            m_midiResult = ports;
            if (m_midiWanted)
                midiReady(ports);
        },
        true);
}

void PulsaronSync::openMidi()
{
    m_waitingForExpose = false;
    base::traceStartMark("opening MIDI");
    m_midiWanted = true;
    if (m_midiStarting && m_midiResult) {
        const protocol::PortsState ports = *m_midiResult;
        midiReady(ports);
        return;
    }
    // The tabs are not built here while the MIDI system opens: an answer
    // to the greeting that comes meanwhile would wait for them.
    if (!m_midiStarting)
        startMidi(); // shown again: the ports are listed afresh
}

void PulsaronSync::midiReady(const protocol::PortsState& ports)
{
    m_midiStarting = false;
    m_midiWanted = false;
    m_midiResult.reset();
    base::traceStartMark("MIDI opened");
    m_midiTakenUp = true;
    // With the device greeted, the tabs are built once it answers
    // (TPLConnected), while its next answers are on their way.
    if (!m_portsOpen)
        buildTabs();
    reportMissingMidiSystem();
    fillMenus(ports);
    if (comms() && comms()->canPoll() && !m_pollTimer) {
        m_pollTimer = new QTimer(this);
        connect(m_pollTimer, &QTimer::timeout, this, &PulsaronSync::OnTimer);
        m_pollTimer->start(kPollMs);
    }
    refreshInfo();
    emit midiOpened();
    if (m_lookAgain && !m_portsOpen)
        lookForDevice();
}

void PulsaronSync::portsChanged()
{
    // A port appeared or went: a device not found yet is looked for at
    // once, one found is checked at once; the 2 s poll stays for systems
    // that do not say.
    m_lookAgain = true;
    if (m_midiStarting || m_stack->busy())
        return; // looked at again once the step under way is done
    if (m_portsOpen && !m_connected)
        return; // the handshake is under way on open ports
    lookForDevice();
}

void PulsaronSync::buildTabs()
{
    // Built once: by the handshake's first answer (TPLConnected), or when
    // MIDI is taken up with no device's ports open. Neither is on the
    // screen before the device's mode is known (TPLBootMode), so the
    // window is shown without them.
    if (mTempo)
        return;
    // Made in the tab widget's own page stack and polished here, so that
    // putting one up only shows it: a page added from another parent is
    // polished again under its new parent's style sheet, milliseconds on
    // the way from the device's answer to the tab on the screen.
    QWidget* pages =
        m_tabs->findChild<QStackedWidget*>(QStringLiteral("qt_tabwidget_stackedwidget"), Qt::FindDirectChildrenOnly);
    if (!pages)
        pages = m_tabs;
    mTempo = new TempoWidget(*m_dialogs, pages);
    mFirmware = new FirmwareWidget(*m_dialogs, pages);
    for (QWidget* page : {static_cast<QWidget*>(mTempo), static_cast<QWidget*>(mFirmware)}) {
        page->hide(); // until the tab widget shows it
        page->ensurePolished();
        if (QLayout* layout = page->layout())
            layout->activate();
    }
    // Built while a handshake may already be under way: both start from
    // its state, then follow its signals.
    mTempo->TPLConnected(m_connected);
    mFirmware->TPLConnected(m_connected);
}

void PulsaronSync::fillMenus(const protocol::PortsState& ports)
{
    // Filled afresh at each show, so the lists never repeat.
    m_inMenu->clear();
    for (int i = 0; i < ports.inputs.size(); ++i)
        m_inMenu->addAction(ports.inputs.at(i))->setData(i);
    m_outMenu->clear();
    for (int i = 0; i < ports.outputs.size(); ++i)
        m_outMenu->addAction(ports.outputs.at(i))->setData(i);
}

void PulsaronSync::ConnectMIDIIn(QAction* action)
{
    if (!comms() || !action)
        return;
    m_stack->openPort(true, action->data().toInt(), [this](const protocol::PortsState& ports) { portsChosen(ports); });
}

void PulsaronSync::ConnectMIDIOut(QAction* action)
{
    if (!comms() || !action)
        return;
    m_stack->openPort(false, action->data().toInt(), [this](const protocol::PortsState& ports) { portsChosen(ports); });
}

void PulsaronSync::portsChosen(const protocol::PortsState& ports)
{
    m_portsOpen = ports.bothOpen();
    refreshInfo();
    if (m_portsOpen)
        m_stack->out().sendConnect();
}

QString PulsaronSync::infoText() const
{
    return mInfoLabel->text();
}

void PulsaronSync::refreshInfo()
{
    InfoLineState s;
    s.connected = m_connected;
    // Until the window takes up the MIDI service's opening, it says that
    // nothing is connected.
    s.inputOpen = m_midiTakenUp && comms() && comms()->isInputOpen();
    s.outputOpen = m_midiTakenUp && comms() && comms()->isOutputOpen();
    s.hardwareVersion = m_hardwareVersion;
    s.firmwareVersion = m_firmwareVersion;
    s.applicationVersion = QString::fromLatin1(kApplicationVersion);
    mInfoLabel->setText(infoLineText(s));
}

void PulsaronSync::removeTabs()
{
    while (m_tabs->count() > 0)
        m_tabs->removeTab(0);
}

bool PulsaronSync::holdBackup(const QString& path)
{
    return m_heldBackup->hold(path);
}

QString PulsaronSync::statusText() const
{
    return m_heldBackup->statusText();
}

void PulsaronSync::TPLConnected(bool state)
{
    m_connected = state;
    if (state)
        base::traceStartMark("connected");
    m_heldBackup->connectionChanged(state);
    refreshInfo();
    if (state) {
        menuBar()->hide();
        // The device's mode and versions have been asked for: the tabs
        // are made while the answers are on their way.
        buildTabs();
    }
}

void PulsaronSync::TPLBootMode(bool mode)
{
    m_bootMode = mode;
    buildTabs();
    removeTabs();
    QWidget* tab = nullptr;
    if (mode) {
        setWindowTitle(tr("VireloscanHD : Firmware Loader"));
        m_tabs->addTab(mFirmware, tr("Firmware Loader"));
        tab = mFirmware;
    } else {
        setWindowTitle(tr("VireloscanHD : Tempo Map Loader"));
        m_tabs->addTab(mTempo, tr("Tempo Map Loader"));
        tab = mTempo;
    }
    emit tabShown(tab);
    if (!mode)
        m_heldBackup->tempoTabShown(mTempo);
}

void PulsaronSync::OnHardwareVersion(QString text)
{
    m_hardwareVersion = text;
    refreshInfo();
}

void PulsaronSync::OnFirmwareVersion(QString text)
{
    m_firmwareVersion = text;
    m_oldFirmware = true;
    if (m_bootMode) {
        m_oldFirmware = false;
    } else {
        if (protocol::firmwareReadsVersion2Maps(text)) {
            m_oldFirmware = false;
        } else {
            buildTabs();
            mTempo->TPLConnected(true);
            refreshInfo();
            m_dialogs->information(tr("Vireloscan HD"),
                                   tr("Please upgrade the firmware on your TPL to support the new TempoMap format "
                                      "\n[sync] and [load] will be disabled"));
        }
    }
    refreshInfo();
    m_heldBackup->firmwareKnown(m_oldFirmware);
}

void PulsaronSync::reportMissingMidiSystem()
{
    // Without any MIDI system the ports are simply missing; say once, on
    // the console, which systems were looked for.
    const std::string why = midi::unavailableReason();
    if (!why.empty() && !m_saidNoMidiSystem) {
        std::fprintf(stderr, "tempolor: %s\n", why.c_str());
        m_saidNoMidiSystem = true;
    }
}

MIDIComms* PulsaronSync::comms() const
{
    return m_stack->comms();
}

bool PulsaronSync::serviceBusy() const
{
    return m_stack->busy();
}

void PulsaronSync::OnTimer()
{
    // One step of the service thread at a time: a tick while the previous
    // one still waits for the MIDI system adds nothing.
    if (m_stack->busy() || m_midiStarting)
        return;
    if (m_connected) {
        m_stack->checkDevicePresent([this](bool present) {
            if (!present && m_connected)
                deviceGone();
        });
        return;
    }
    // A fresh service: a MIDI system that came meanwhile is found too.
    m_lookAgain = false;
    m_stack->reconnect(true, false, [this](const protocol::PortsState& ports) {
        reportMissingMidiSystem();
        m_portsOpen = ports.bothOpen();
        if (m_portsOpen)
            m_stack->out().sendConnect();
        refreshInfo();
        if (m_lookAgain && !m_portsOpen)
            lookForDevice();
    });
}

void PulsaronSync::lookForDevice()
{
    if (m_stack->busy() || m_midiStarting)
        return;
    m_lookAgain = false;
    if (m_connected) {
        m_stack->checkDevicePresent([this](bool present) {
            if (!present && m_connected)
                deviceGone();
            else if (m_lookAgain)
                lookForDevice();
        });
        return;
    }
    // The service stays: only the ports still closed are looked for.
    m_stack->reconnect(false, false, [this](const protocol::PortsState& ports) {
        base::traceStartMark("ports looked for again");
        const bool wasOpen = m_portsOpen;
        m_portsOpen = ports.bothOpen();
        if (m_portsOpen && !wasOpen && !m_connected)
            m_stack->out().sendConnect();
        refreshInfo();
        if (m_lookAgain && !m_portsOpen)
            lookForDevice();
    });
}

void PulsaronSync::deviceGone()
{
    TLOG << "device gone";
    // Both ports are closed, and the service deleted, on the service
    // thread: a send the MIDI system holds never holds this thread.
    m_stack->closeCommsLater();
    m_portsOpen = false;
    m_connected = false;
    m_heldBackup->connectionChanged(false);
    refreshInfo();
    removeTabs();
}

QProgressDialog* PulsaronSync::progressDialog()
{
    // Made when a transfer first needs it: a dialog is a whole top-level
    // widget, and the window's start does not wait for it.
    if (!m_progress) {
        m_progress = new QProgressDialog(tr("Data Transfer"), QString(), 0, 100, this);
        m_progress->setCancelButton(nullptr);
        m_progress->setWindowTitle(tr("Vireloscan HD"));
        m_progress->setMinimumWidth(320);
        m_progress->reset(); // no automatic showing before a transfer starts
        m_progress->hide();
    }
    return m_progress;
}

void PulsaronSync::showProgress(QString text)
{
    progressDialog();
    if (m_progress->isVisible())
        return;
    m_progress->setLabelText(text);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setValue(0);
    m_progress->setMinimumDuration(0);
    m_progress->setMaximum(100);
    m_progress->show();
}

void PulsaronSync::setProgressValue(int value)
{
    // A value still on its way when its transfer ended is dropped: the
    // dialog has been reset, and a value would open it again.
    if (!m_progress || !m_progress->isVisible())
        return;
    if (value != m_progress->value())
        m_progress->setValue(std::min(value, 100)); // 100 closes the dialog
}

} // namespace tempolor::ui
