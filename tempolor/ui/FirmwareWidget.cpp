/*
 * Builds the firmware tab: a notice and Load and Update buttons. A file from Load's chooser or
 * from a drop goes through handleFile. handleFile reads and checks it once and, after the user
 * confirms, hands the bytes to FileManager. Update asks FileManager to send its stored source
 * again and reports a source that no longer checks out. Load and drops wait for TransferOutManager
 * to report a connection. Update depends on FileManager holding a source, and the end of an update
 * sets it from the result.
 */
#include "tempolor/ui/FirmwareWidget.h"

#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/ui/Dialogs.h"
#include "tempolor/ui/DroppedFile.h"
#include "tempolor/ui/WidgetSizing.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tempolor::ui {

using protocol::FileManager;
using protocol::TransferOutManager;

FirmwareWidget::FirmwareWidget(Dialogs& dialogs, QWidget* parent) : QWidget(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("FirmwareWidget"));
    m_textBox = new QPlainTextEdit(this);
    m_textBox->setObjectName(QStringLiteral("mTextBox"));
    // Disabled as well as read-only, so the notice takes no focus and no clicks.
    m_textBox->setEnabled(false);
    m_textBox->setReadOnly(true);
    QFont font = m_textBox->font();
    font.setPointSize(10);
    m_textBox->setFont(font);
    m_textBox->setFrameShape(QFrame::StyledPanel);
    // Opaque, so that the window's background logo does not show through
    // the notice's own picture; dark text, readable although disabled.
    m_textBox->setStyleSheet(QStringLiteral("background-image: url(:/images/Resources/logo.png);\n"
                                            "background-repeat:  no-repeat; \n"
                                            "background-position: center center; \n"
                                            "selection-color: darkblue;\n"
                                            "background-color: white;\n"
                                            "color: #404040"));
    // The viewport does not fill its own background, which leaves the style sheet's picture and
    // colour in place.
    m_textBox->viewport()->setAutoFillBackground(false);
    m_textBox->setPlainText(tr("Do not interrupt, power down or unplug the Pulsaron Sync during the firmware "
                               "update process.\nIt might take a few minutes.\n\n\n\n\n\n\n\n\n\n"));

    m_loadButton = new QPushButton(tr("Load"), this);
    m_loadButton->setObjectName(QStringLiteral("mLoadButton"));
    m_updateButton = new QPushButton(tr("Update"), this);
    m_updateButton->setObjectName(QStringLiteral("mUpdateButton"));
    m_updateButton->setDefault(true);
    fitButton(m_loadButton, 28);
    fitButton(m_updateButton, 28);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_loadButton);
    buttons->addWidget(m_updateButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 9);
    layout->addWidget(m_textBox, 1);
    layout->addLayout(buttons);

    connect(m_loadButton, &QPushButton::clicked, this, &FirmwareWidget::loadButtonClicked);
    connect(m_updateButton, &QPushButton::clicked, this, &FirmwareWidget::updateButtonClicked);
    // Without a TransferOutManager instance these signals are never connected. The buttons then
    // change only when something calls the slots directly.
    if (TransferOutManager* out = TransferOutManager::instance()) {
        connect(out, &TransferOutManager::sigTPLConnected, this, &FirmwareWidget::TPLConnected);
        connect(out, &TransferOutManager::sigFirmwareUpdateComplete, this, &FirmwareWidget::FirmwareUpdateComplete);
    }
    // Both stay off until TPLConnected reports a connection.
    m_loadButton->setEnabled(false);
    m_updateButton->setEnabled(false);
    setAcceptDrops(false);
}

void FirmwareWidget::loadButtonClicked(bool)
{
    // An empty path means the user cancelled, so nothing happens.
    const QString path = m_dialogs.openFileName(this, tr("Open Firmware File"), tr("Firmware binary Files (*.bin)"));
    if (!path.isEmpty())
        handleFile(path);
}

void FirmwareWidget::handleFile(const QString& path)
{
    // Without a FileManager the file is neither checked nor sent, and the user is not told.
    FileManager* files = FileManager::instance();
    if (!files)
        return;
    // Read once: the bytes checked here are the bytes sent, whatever
    // happens to the file while the question is open.
    protocol::FirmwareFile file = FileManager::readFirmwareFile(path);
    if (!file.valid()) {
        m_dialogs.information(tr("Pulsaron Sync"), tr("The file is not a TPL firmware update"));
        return;
    }
    // The file is moved into loadFirmware only on OK. On Cancel the bytes read are dropped.
    if (m_dialogs.question(tr("Vireloscan HD"), tr("Are you sure you want to update the TPL firmware ?")))
        files->loadFirmware(std::move(file));
}

void FirmwareWidget::updateButtonClicked(bool)
{
    FileManager* files = FileManager::instance();
    if (!files)
        return;
    // The path is taken before restartFirmware so that the message can name it.
    const QString path = files->sourcePath();
    const std::optional<protocol::FirmwareCheck> check = files->restartFirmware();
    // There is no message when check is empty or Valid. Any other result is reported with the text
    // from describe.
    if (check && *check != protocol::FirmwareCheck::Valid)
        m_dialogs.information(tr("Pulsaron Sync"),
                              tr("%1 has changed and is no longer a TPL firmware update: %2.\nNothing was sent.")
                                  .arg(QDir::toNativeSeparators(path), protocol::describe(*check)));
}

void FirmwareWidget::TPLConnected(bool state)
{
    m_loadButton->setEnabled(state);
    const FileManager* files = FileManager::instance();
    // Update depends only on whether FileManager holds a source. It can therefore stay enabled
    // even while state is false.
    m_updateButton->setEnabled(files && files->hasSource());
    // Drops are accepted only while connected.
    setAcceptDrops(state);
}

void FirmwareWidget::FirmwareUpdateComplete(bool state)
{
    // The update's outcome decides whether Update can be pressed again.
    m_updateButton->setEnabled(state);
}

void FirmwareWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Any drag with URLs is welcomed here, and dropEvent ignores one without a local path.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void FirmwareWidget::dropEvent(QDropEvent* event)
{
    const QString path = lastLocalPath(event->mimeData());
    // A drop without a local path is left unaccepted.
    if (path.isEmpty())
        return;
    // The drop is accepted before handleFile, whose dialogs run while this event is still being
    // handled.
    event->acceptProposedAction();
    handleFile(path);
}

} // namespace tempolor::ui
