/*
 * Builds the tempo-map tab around kSlots TempoSlotWidget rows and keeps its space bar, buttons and
 * summary in step with them. Rows report changes through sigTempoMapLoaded, which makes
 * onTempoMapLoaded recompute used space and button states, and through sigFileLoaded, which picks
 * the row the summary describes. The rows are encoded into a TempoMapImage for Sync and Save. An
 * image from a file, a backup or the device is applied to every row through applyToRows. After a
 * backup load, m_rowsFromBackup makes the next maps received from the device leave the rows alone,
 * and a dropped link clears it.
 */
#include "tempolor/ui/TempoWidget.h"

#include "tempolor/common/Log.h"
#include "tempolor/protocol/FileManager.h"
#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/TempoMapSummary.h"
#include "tempolor/ui/Dialogs.h"
#include "tempolor/ui/PulsaronSync.h"
#include "tempolor/ui/TempoSlotWidget.h"
#include "tempolor/ui/WidgetSizing.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tempolor::ui {

using protocol::FileManager;
using protocol::TransferInManager;
using protocol::TransferOutManager;
using tempomap::TempoMapImage;
using tempomap::TempoSlotModel;

namespace {
QFrame* line(QWidget* parent)
{
    auto* l = new QFrame(parent);
    l->setFrameShape(QFrame::HLine);
    l->setFrameShadow(QFrame::Sunken);
    return l;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    fitButton(b, 24);
    return b;
}
} // namespace

TempoWidget::TempoWidget(Dialogs& dialogs, QWidget* parent) : QWidget(parent), m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("TempoWidgetClass"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(0);
    // Each row is given its index, which it puts in its label and its signals.
    for (int i = 0; i < kSlots; ++i) {
        auto* row = new TempoSlotWidget(dialogs, this);
        row->setObjectName(QStringLiteral("slot%1").arg(i + 1));
        row->setSlotIndex(i);
        connect(row, &TempoSlotWidget::sigTempoMapLoaded, this, &TempoWidget::onTempoMapLoaded);
        connect(row, &TempoSlotWidget::sigFileLoaded, this, [this](BYTEu index) {
            // A file loaded into any row makes that row the one the summary describes.
            m_summaryRow = index;
            showSummary();
        });
        m_rows[static_cast<size_t>(i)] = row;
        layout->addWidget(row);
    }
    layout->addSpacing(3);
    layout->addWidget(line(this));

    auto* spaceRow = new QHBoxLayout;
    spaceRow->setContentsMargins(2, 3, 2, 3);
    spaceRow->addWidget(new QLabel(tr("Available Tempo Map Space :"), this));
    m_spaceBar = new QProgressBar(this);
    m_spaceBar->setObjectName(QStringLiteral("mProgressBar"));
    m_spaceBar->setRange(0, 100);
    m_spaceBar->setValue(0);
    spaceRow->addWidget(m_spaceBar, 1);
    m_clearButton = button(tr("Clear All"), "mClearBtn", this);
    m_syncButton = button(tr("Sync"), "mSyncButton", this);
    spaceRow->addWidget(m_clearButton);
    spaceRow->addWidget(m_syncButton);
    layout->addLayout(spaceRow);
    layout->addWidget(line(this));

    auto* backupRow = new QHBoxLayout;
    backupRow->setContentsMargins(2, 3, 2, 0);
    backupRow->addWidget(new QLabel(tr("Tempo Map Backup : "), this));
    // The summary takes the space the line leaves free, so nothing moves.
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("mSummaryLabel"));
    m_summary->setWordWrap(true);
    // The Ignored horizontal policy lets the label take only the width left over, so a long
    // summary wraps instead of widening the line.
    m_summary->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont summaryFont = m_summary->font();
    summaryFont.setPointSizeF(summaryFont.pointSizeF() * 0.85);
    m_summary->setFont(summaryFont);
    m_summary->setStyleSheet(QStringLiteral("color: rgb(60, 64, 72);"));
    backupRow->addWidget(m_summary, 1);
    m_loadButton = button(tr("Load File"), "mLoadButton", this);
    m_saveButton = button(tr("Save File"), "mSaveButton", this);
    backupRow->addWidget(m_loadButton);
    backupRow->addWidget(m_saveButton);
    // The height is capped at a button's height, so wrapped text never makes the backup line
    // taller.
    m_summary->setMaximumHeight(m_loadButton->sizeHint().height());
    layout->addLayout(backupRow);

    // Sync and Save stay disabled until the rows hold a map that fits, and Clear All starts
    // enabled.
    m_syncButton->setEnabled(false);
    m_saveButton->setEnabled(false);
    m_clearButton->setEnabled(true);

    connect(m_syncButton, &QPushButton::clicked, this, qOverload<bool>(&TempoWidget::onSyncClicked));
    connect(m_clearButton, &QPushButton::clicked, this, qOverload<bool>(&TempoWidget::onClearClicked));
    connect(m_saveButton, &QPushButton::clicked, this, qOverload<bool>(&TempoWidget::onSaveClicked));
    connect(m_loadButton, &QPushButton::clicked, this, qOverload<bool>(&TempoWidget::onLoadClicked));
    if (TransferOutManager* out = TransferOutManager::instance())
        connect(out, &TransferOutManager::sigTPLConnected, this, &TempoWidget::TPLConnected);
    // With a queued connection, onTempoMapReceived runs later from this widget's event loop rather
    // than inside the emitting call.
    if (TransferInManager* in = TransferInManager::instance())
        connect(in, &TransferInManager::sigTempoMapReceived, this, &TempoWidget::onTempoMapReceived,
                Qt::QueuedConnection);
}

void TempoWidget::encodeRows(TempoMapImage& image) const
{
    // The image reads the rows in slot order as read-only TempoSlotModel pointers.
    const TempoSlotModel* list[kSlots];
    for (int i = 0; i < kSlots; ++i)
        list[i] = m_rows[static_cast<size_t>(i)];
    image.encode(list);
}

void TempoWidget::applyToRows(const TempoMapImage& image)
{
    TempoSlotModel* list[kSlots];
    for (int i = 0; i < kSlots; ++i)
        list[i] = m_rows[static_cast<size_t>(i)];
    image.applyToSlots(list);
    // Called once after all rows have changed, to refresh the summary, space bar and buttons; the
    // index it is given is not used.
    onTempoMapLoaded(0);
}

bool TempoWidget::oldFirmware()
{
    const PulsaronSync* window = PulsaronSync::instance();
    // With no main window, the firmware does not count as old.
    return window && window->oldFirmware();
}

unsigned TempoWidget::usedBytes() const
{
    unsigned used = 0;
    for (const TempoSlotWidget* row : m_rows)
        used += 4u * static_cast<unsigned>(row->items().size());
    return used;
}

void TempoWidget::TPLConnected(bool state)
{
    // A lost link ends the backup's hold, so the maps of the next connection are shown again.
    if (!state)
        m_rowsFromBackup = false;
    // Load File and Sync are enabled while disconnected, or while connected to firmware that is
    // not old.
    const bool enable = !state || !oldFirmware();
    m_loadButton->setEnabled(enable);
    m_syncButton->setEnabled(enable);
}

QString TempoWidget::summaryText() const
{
    if (m_summaryRow < 0)
        return {};
    const QString text = tempomap::summaryText(tempomap::summarize(m_rows[static_cast<size_t>(m_summaryRow)]->items()));
    // An empty summary, as for a row emptied since it was loaded, gives no "Slot N:" prefix
    // either.
    return text.isEmpty() ? QString() : tr("Slot %1: %2").arg(m_summaryRow + 1).arg(text);
}

void TempoWidget::showSummary()
{
    const QString text = summaryText();
    m_summary->setText(text);
    m_summary->setToolTip(text);
}

void TempoWidget::onTempoMapLoaded(BYTEu)
{
    showSummary();
    const unsigned used = usedBytes();
    const unsigned capacity = TransferOutManager::tempoMapCapacity();
    // The percentage is computed in 64 bits and capped at 100: 2048 bytes of a 4096-byte capacity
    // give 50, and 5000 give 100.
    m_spaceBar->setValue(static_cast<int>(std::min<unsigned long long>(100, 100ull * used / capacity)));
    // Clear All, Save and Sync need at least one item and a total within capacity.
    const bool fits = used > 0 && used <= capacity;
    m_clearButton->setEnabled(fits);
    m_saveButton->setEnabled(fits);
    m_syncButton->setEnabled(!oldFirmware() && fits);
}

void TempoWidget::onSyncClicked(bool)
{
    // The bool overloads serve clicked(bool) and ignore the checked state.
    onSyncClicked();
}

void TempoWidget::onSyncClicked()
{
    // The image is allocated on the heap because FileManager takes it over when sending.
    auto image = std::make_unique<TempoMapImage>();
    encodeRows(*image);
    QString error;
    // Sending stops only when the temporary file could not be written and the image holds data.
    if (!image->writeToTemporaryFile(&error) && image->hasData()) {
        m_dialogs.information(
            tr("Vireloscan HD"),
            tr("The tempo map could not be prepared for sending, so nothing was sent:\n%1").arg(error));
        return;
    }
    if (FileManager* files = FileManager::instance())
        files->sendTempoMapImage(image.release()); // owns it from here on
}

void TempoWidget::onClearClicked(bool)
{
    onClearClicked();
}

void TempoWidget::onClearClicked()
{
    // Nothing changes unless the user confirms.
    if (!m_dialogs.question(tr("Vireloscan HD"), tr("Are you sure you want to clear all tempo maps?")))
        return;
    for (TempoSlotWidget* row : m_rows) {
        // Each clearSlot emits sigTempoMapLoaded, so the space bar and buttons update row by row.
        row->clearSlot();
        row->setFlags(0);
    }
    if (TransferOutManager* out = TransferOutManager::instance())
        out->sendClearTempoMaps();
}

void TempoWidget::onSaveClicked(bool)
{
    onSaveClicked();
}

void TempoWidget::onSaveClicked()
{
    const QString path =
        m_dialogs.saveFileName(this, tr("Save TempoMap File"), tr("Vireloscan HD Tempo Map Files (*.tpl)"));
    if (path.isEmpty())
        return;
    TempoMapImage image;
    encodeRows(image);
    // An image with no data means the rows held nothing, so no file is written.
    if (!image.hasData())
        return; // nothing to keep: no file is made
    QString error;
    if (!image.saveToFile(path, &error))
        m_dialogs.information(
            tr("Vireloscan HD"),
            tr("The file could not be saved:\n%1\n%2\nAn earlier file of that name is unchanged.").arg(path, error));
}

void TempoWidget::onLoadClicked(bool)
{
    onLoadClicked();
}

void TempoWidget::onLoadClicked()
{
    const QString path =
        m_dialogs.openFileName(this, tr("Open TempoMap File"), tr("Vireloscan HD Tempo Map Files (*.tpl)"));
    if (path.isEmpty())
        return;
    TempoMapImage image;
    image.loadFromFile(path);
    // Only hasData is checked, so a file that fails to load is treated as one without a tempo map.
    if (!image.hasData()) {
        m_dialogs.information(tr("Vireloscan HD"), tr("The file does not contain a tempo map"));
        return;
    }
    applyToRows(image);
}

void TempoWidget::loadBackup(const TempoMapImage& image)
{
    applyToRows(image);
    // The flag is set after the rows are filled, so the next maps the device sends will not
    // replace them.
    m_rowsFromBackup = true;
}

void TempoWidget::onTempoMapReceived(std::vector<uint8_t> received)
{
    if (m_rowsFromBackup) {
        // The flag is cleared after one skipped reception, so only the first maps received after a
        // backup load are ignored.
        m_rowsFromBackup = false;
        TLOG << "the device's tempo maps are not shown: a backup is in the rows";
        return;
    }
    TempoMapImage image;
    image.readFromBytes(received.data(), received.size());
    // An image without data leaves the rows as they are.
    if (!image.hasData())
        return;
    applyToRows(image);
}

} // namespace tempolor::ui
