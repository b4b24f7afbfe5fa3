#pragma once
// A tempo-map backup named when the program starts ("tempolor FILE", as a
// file manager opens it). The file is read at once; its maps are held until
// the tempo-map tab is up and the metronome's firmware is known, and then
// go into the tab's rows as "Load File" puts them there. The window's status
// bar says meanwhile that the backup is held, and then what became of it.
#include <QObject>
#include <QString>
#include <memory>

class QLabel;
class QMainWindow;
class QTimer;

namespace tempolor::tempomap {
class TempoMapImage;
}

namespace tempolor::ui {

class Dialogs;
class TempoWidget;

class HeldBackup : public QObject {
    Q_OBJECT
public:
    // How long the outcome stays in the status bar.
    static constexpr int kOutcomeShownMs = 10000;

    HeldBackup(QMainWindow& window, Dialogs& dialogs);
    ~HeldBackup() override;

    // Reads the backup at `path`. A file without a tempo map is refused at
    // once with a box, as "Load File" refuses it: false, nothing held.
    bool hold(const QString& path);
    bool holding() const { return m_image != nullptr; }
    // What the status bar says; empty when it is hidden.
    QString statusText() const;

    // The device's course: a connection starts or ends, the tempo-map tab is
    // shown, the firmware version is read (`old`: it cannot take the maps).
    void connectionChanged(bool connected);
    void tempoTabShown(TempoWidget* tab);
    void firmwareKnown(bool old);

private:
    void loadWhenReady();
    void say(const QString& text);
    void hideStatus();

    QMainWindow& m_window;
    Dialogs& m_dialogs;
    std::unique_ptr<tempomap::TempoMapImage> m_image;
    QString m_name;
    QLabel* m_status = nullptr;
    QTimer* m_hideTimer = nullptr;
    int m_heightWithout = 0;
    TempoWidget* m_tab = nullptr;
    bool m_firmwareKnown = false;
    bool m_oldFirmware = false;
};

} // namespace tempolor::ui
