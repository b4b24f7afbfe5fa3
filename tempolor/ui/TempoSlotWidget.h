#pragma once
// One row of the tempo-map tab: a slot's number, its name field (a picture
// of its share of the space and its name), count-in, loop, "Load" and
// "Delete". A row is filled from a MIDI file or a backup file, by its
// button or by dropping the file on it. Resting the pointer on a filled
// row's name field previews its tempo map; a double-click opens it in a
// window with its items.
#include "tempolor/common/Types.h"
#include "tempolor/tempomap/TempoMapPlot.h"
#include "tempolor/tempomap/TempoSlotModel.h"

#include <QPointer>
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tempolor::ui {

class Dialogs;
class TempoMapPreview;
class TempoMapWindow;

class TempoSlotWidget : public QWidget, public tempomap::TempoSlotModel {
    Q_OBJECT
public:
    static constexpr int kNameWidth = 190;
    static constexpr int kNameHeight = 22;

    TempoSlotWidget(Dialogs& dialogs, QWidget* parent = nullptr);

    void setSlotIndex(int index);
    int slotIndex() const { return m_index; }
    // A MIDI file or a backup file; anything else is refused with a box.
    void loadFile(QString path);
    // Empty: no items, name "empty", filled flag cleared.
    void clearSlot();

    // TempoSlotModel: what the image is built from and applied to.
    std::vector<tempomap::TempoMapItem> items() const override { return m_items; }
    void setItems(const std::vector<tempomap::TempoMapItem>& items) override;
    QString nameText() const override { return m_nameText; }
    void setNameText(const QString& name) override;
    bool loop() const override;
    int countIn() const override;
    void setFlags(int flags) override;

    bool isFilled() const { return m_filled; }
    QString lastMidiFile() const { return m_midiPath; }
    // The name as the field shows it: elided to the field's width.
    QString shownName() const { return m_shownName; }

    // What the picture of this row is drawn from: items, count-in, loop,
    // and the name as its title.
    tempomap::TempoMapPlotInput pictureInput() const;
    // The preview and the window, once shown (null before).
    TempoMapPreview* preview() const { return m_preview; }
    TempoMapWindow* tempoMapWindow() const;
    // Opens (or raises) the window with the picture and the items; nothing
    // for an empty row.
    void openTempoMapWindow();

public slots:
    void loadButtonClicked(bool checked = false);
    void deleteButtonClicked(bool checked = false);

signals:
    void sigTempoMapLoaded(BYTEu index);
    // A MIDI file or a backup file filled the row.
    void sigFileLoaded(BYTEu index);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Redraws the name field with the given name (or "empty" without items).
    void redraw(const QString& name);
    void refuse();
    // The open preview and window follow the row's items, name and flags.
    void refreshPictures();

    Dialogs& m_dialogs;
    BYTEu m_index = 0;
    QLabel* m_numberLabel = nullptr;
    QLabel* m_nameLabel = nullptr;
    QSpinBox* m_countIn = nullptr;
    QCheckBox* m_loop = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    TempoMapPreview* m_preview = nullptr;
    QPointer<TempoMapWindow> m_window;

    std::vector<tempomap::TempoMapItem> m_items;
    QString m_midiPath;
    QString m_nameText;
    QString m_shownName;
    bool m_filled = false;
};

} // namespace tempolor::ui
