#pragma once
// The firmware tab, shown while the device runs its boot loader: a notice,
// "Load" (or a dropped file) to check and send a firmware file, and
// "Update" to send the same file again.
#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace tempolor::ui {

class Dialogs;

class FirmwareWidget : public QWidget {
    Q_OBJECT
public:
    explicit FirmwareWidget(Dialogs& dialogs, QWidget* parent = nullptr);

    // Checks the file, asks, and starts the update.
    void handleFile(const QString& path);

public slots:
    void loadButtonClicked(bool checked = false);
    void updateButtonClicked(bool checked = false);
    void TPLConnected(bool state);
    void FirmwareUpdateComplete(bool state);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Dialogs& m_dialogs;
    QPlainTextEdit* m_textBox = nullptr;
    QPushButton* m_loadButton = nullptr;
    QPushButton* m_updateButton = nullptr;
};

} // namespace tempolor::ui
