#pragma once
// Hidden helpers for the demo and the benchmark, switched on by the
// environment:
//   TEMPOLOR_SNAPSHOT_DIR=DIR  the window grabs itself into DIR whenever it
//     settles in a state: tempolor-offline.png (no device),
//     tempolor-tempo-map.png (normal mode, after the device's tempo maps),
//     tempolor-firmware.png (boot loader); and the tempo-map picture of one
//     slot (see TempoPictureSnapshots.h).
//   TEMPOLOR_ANNOUNCE=1  one line on standard output at each step:
//     "tempolor: shown" (once the window has been painted on the screen),
//     "tempolor: connected tempo-map|firmware",
//     "tempolor: tempo maps received".
#include <QObject>
#include <QString>

class QWidget;

namespace tempolor::ui {

class PulsaronSync;

class WindowSnapshots : public QObject {
    Q_OBJECT
public:
    // Does nothing unless one of the variables is set.
    explicit WindowSnapshots(PulsaronSync* window);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announce(const QString& line);
    void grabLater(const QString& name, int delayMs);

    PulsaronSync* m_window;
    QString m_dir;
    bool m_announce = false;
    bool m_shown = false;
};

} // namespace tempolor::ui
