#pragma once
// Tempolor's main window. It owns the protocol objects and the MIDI
// service, finds and opens the device's ports, runs the handshake, shows
// the device's state and versions in its information line, shows transfer
// progress, and offers one tab: the firmware tab while the device runs its
// boot loader, the tempo-map tab otherwise.
//
// Start-up order: the window is shown and painted first, its information
// line saying that no port is connected; opening MIDI (which can take a
// while, e.g. several JACK clients) and the handshake follow from the event
// loop, once the window has been put on the screen.
#include "tempolor/common/Singleton.h"
#include "tempolor/protocol/ProtocolStack.h"

#include <QMainWindow>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressDialog;
class QTabWidget;
class QTimer;

namespace tempolor::midi {
class MIDIComms;
}
namespace tempolor::protocol {
class ProtocolStack;
} // namespace tempolor::protocol

namespace tempolor::ui {

class Dialogs;
class FirmwareWidget;
class HeldBackup;
class TempoWidget;

class PulsaronSync : public QMainWindow, public tempolor::Singleton<PulsaronSync> {
    Q_OBJECT
public:
    using CommsFactory = std::function<std::unique_ptr<midi::MIDIComms>()>;
    static constexpr const char* kApplicationVersion = "1.03.0";
    static constexpr int kPollMs = 2000;
    // A window that is shown but never put on the screen (started
    // minimised, or on a hidden desktop) opens MIDI after this long.
    static constexpr int kOpenMidiUnexposedMs = 250;

    // dialogs: where boxes and file choosers go (the window's own Qt
    // dialogs when none); makeComms: the MIDI service (the real one when none).
    explicit PulsaronSync(QWidget* parent = nullptr, Dialogs* dialogs = nullptr, CommsFactory makeComms = {});
    ~PulsaronSync() override;

    bool oldFirmware() const { return m_oldFirmware; }
    bool isConnected() const { return m_connected; }
    bool isBootMode() const { return m_bootMode; }
    bool portsOpen() const { return m_portsOpen; }
    QString infoText() const;

    // Both tabs exist once the device has answered the handshake, or from
    // the first midiOpened() on when the device's ports are not open.
    FirmwareWidget* firmwareTab() const { return mFirmware; }
    TempoWidget* tempoTab() const { return mTempo; }
    QTabWidget* tabs() const { return m_tabs; }
    QProgressDialog* progressDialog();
    QTimer* pollTimer() const { return m_pollTimer; }
    midi::MIDIComms* comms() const;
    // A step of the MIDI service thread (opening, checking, closing) is under way.
    bool serviceBusy() const;
    Dialogs& dialogs() const { return *m_dialogs; }

    // A tempo-map backup to load into the tempo-map tab when it appears;
    // false (and the user told why) when the file holds no tempo map.
    bool holdBackup(const QString& path);
    // What the status bar says (empty while it is hidden).
    QString statusText() const;

public slots:
    void ConnectMIDIIn(QAction* action);
    void ConnectMIDIOut(QAction* action);
    void TPLConnected(bool state);
    void TPLBootMode(bool mode);
    void OnHardwareVersion(QString text);
    void OnFirmwareVersion(QString text);
    void OnTimer();
    void showProgress(QString text);
    void setProgressValue(int value);

signals:
    // After a tab was put up for the device's mode (for tools watching the window).
    void tabShown(QWidget* tab);
    // After a show event's MIDI start: the service opened, the menus filled
    // with the ports, the device's ports looked for by name and, when both
    // are open, the handshake sent.
    void midiOpened();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWidgets();
    void startMidi();
    void openMidi();
    void midiReady(const protocol::PortsState& ports);
    void portsChanged();
    void lookForDevice();
    void fillMenus(const protocol::PortsState& ports);
    void portsChosen(const protocol::PortsState& ports);
    void buildTabs();
    void refreshInfo();
    void removeTabs();
    void reportMissingMidiSystem();
    void deviceGone();

    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs* m_dialogs = nullptr;
    std::unique_ptr<protocol::ProtocolStack> m_stack;

    QTabWidget* m_tabs = nullptr;
    FirmwareWidget* mFirmware = nullptr;
    TempoWidget* mTempo = nullptr;
    QLabel* mInfoLabel = nullptr;
    QLabel* m_logoLabel = nullptr;
    QMenu* m_inMenu = nullptr;
    QMenu* m_outMenu = nullptr;
    QProgressDialog* m_progress = nullptr;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_openMidiTimer = nullptr; // single shot: the MIDI start after a show
    HeldBackup* m_heldBackup = nullptr;
    bool m_waitingForExpose = false;
    // The MIDI service is made, its ports listed and the device's opened on
    // the service thread from the window's construction on, beside the
    // window's own start; the outcome is taken up once the window is on
    // the screen.
    bool m_midiStarting = false;
    bool m_midiWanted = false;
    bool m_midiTakenUp = false;
    std::optional<protocol::PortsState> m_midiResult;
    // A port appeared or went while a step was under way: look again after it.
    bool m_lookAgain = false;

    bool m_connected = false;
    bool m_bootMode = false;
    bool m_portsOpen = false;
    bool m_oldFirmware = false;
    bool m_saidNoMidiSystem = false;
    QString m_hardwareVersion;
    QString m_firmwareVersion;
};

} // namespace tempolor::ui
