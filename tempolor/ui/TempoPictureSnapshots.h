#pragma once
// For the demo (with TEMPOLOR_SNAPSHOT_DIR): once the device's tempo maps
// have filled the tab, the preview of one slot is shown over the tab and
// grabbed (tempolor-tempo-preview.png), then that slot's tempo-map window
// is opened and grabbed (tempolor-tempo-picture.png, and drawn at twice the
// resolution as tempolor-tempo-picture@2x.png). The slot is
// TEMPOLOR_SNAPSHOT_SLOT (1-9), or else the one with the most tempo and
// time-signature changes. With TEMPOLOR_SNAPSHOT_LOAD=FILE.mid that slot is
// first loaded from the file, as a drop would, so that the tab shows the
// summary.
#include <QObject>
#include <QString>

namespace tempolor::ui {

class PulsaronSync;

class TempoPictureSnapshots : public QObject {
    Q_OBJECT
public:
    TempoPictureSnapshots(PulsaronSync* window, const QString& dir);

private:
    void showPreview();
    void openWindow(int row);
    void save(const QPixmap& picture, const QString& name);

    PulsaronSync* m_window;
    QString m_dir;
    bool m_done = false;
};

} // namespace tempolor::ui
