#pragma once
// The tempo-map tab: nine slot rows, the space they take of the device's
// 4096 bytes, "Clear All", "Sync", and backup files ("Load File",
// "Save File"). After a file is loaded into a row, a summary of that row's
// tempo map sits in the free space of the backup line.
#include "tempolor/common/TransferBuffer.h"
#include "tempolor/common/Types.h"

#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tempolor::tempomap {
class TempoMapImage;
}

namespace tempolor::ui {

class Dialogs;
class TempoSlotWidget;

class TempoWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlots = 9;

    explicit TempoWidget(Dialogs& dialogs, QWidget* parent = nullptr);

    TempoSlotWidget* slotRow(int index) const { return m_rows.at(static_cast<size_t>(index)); }
    // Bytes of items in all rows.
    unsigned usedBytes() const;
    // "Slot N: ..." for the row a file was last loaded into; empty when
    // none was, or that row has been emptied since.
    QString summaryText() const;
    // Puts a backup's maps into the rows as "Load File" does. The device's
    // own maps, when they arrive for this connection afterwards, do not
    // replace them: the user asked for the backup.
    void loadBackup(const tempomap::TempoMapImage& image);

public slots:
    void TPLConnected(bool state);
    void onSyncClicked(bool checked);
    void onSyncClicked();
    void onClearClicked(bool checked);
    void onClearClicked();
    void onSaveClicked(bool checked);
    void onSaveClicked();
    void onLoadClicked(bool checked);
    void onLoadClicked();
    void onTempoMapLoaded(BYTEu index);
    void onTempoMapReceived(std::vector<uint8_t> image);

private:
    void encodeRows(tempomap::TempoMapImage& image) const;
    // Every row takes its entry of the image; then the space is shown again.
    void applyToRows(const tempomap::TempoMapImage& image);
    static bool oldFirmware();
    void showSummary();

    Dialogs& m_dialogs;
    std::array<TempoSlotWidget*, kSlots> m_rows{};
    QProgressBar* m_spaceBar = nullptr;
    QPushButton* m_clearButton = nullptr;
    QPushButton* m_syncButton = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QLabel* m_summary = nullptr;
    int m_summaryRow = -1; // the row the summary describes
    // A backup is in the rows; the device's maps of this connection are not
    // put over it.
    bool m_rowsFromBackup = false;
};

} // namespace tempolor::ui
