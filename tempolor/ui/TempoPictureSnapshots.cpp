#include "tempolor/ui/TempoPictureSnapshots.h"

#include "tempolor/protocol/TransferInManager.h"
#include "tempolor/tempomap/TempoMapSummary.h"
#include "tempolor/ui/PulsaronSync.h"
#include "tempolor/ui/TempoMapPreview.h"
#include "tempolor/ui/TempoMapWindow.h"
#include "tempolor/ui/TempoSlotWidget.h"
#include "tempolor/ui/TempoWidget.h"

#include <QApplication>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

namespace tempolor::ui {

using protocol::TransferInManager;

namespace {

// The row to show: the one asked for, or the one with the most changes.
int chosenRow(const TempoWidget& tab)
{
    bool ok = false;
    const int asked = qEnvironmentVariableIntValue("TEMPOLOR_SNAPSHOT_SLOT", &ok);
    if (ok && asked >= 1 && asked <= TempoWidget::kSlots)
        return tab.slotRow(asked - 1)->items().empty() ? -1 : asked - 1;
    int best = -1;
    long bestChanges = -1;
    for (int i = 0; i < TempoWidget::kSlots; ++i) {
        const auto items = tab.slotRow(i)->items();
        if (items.empty())
            continue;
        const tempomap::TempoMapSummary s = tempomap::summarize(items);
        const long changes = long(s.tempoChanges) + long(s.signatureChanges);
        if (changes > bestChanges) {
            best = i;
            bestChanges = changes;
        }
    }
    return best;
}

} // namespace

TempoPictureSnapshots::TempoPictureSnapshots(PulsaronSync* window, const QString& dir)
    : QObject(window), m_window(window), m_dir(dir)
{
    if (TransferInManager* in = TransferInManager::instance())
        connect(
            in, &TransferInManager::sigTempoMapReceived, this,
            [this] {
                // after the tab's own picture (taken 600 ms after the maps came)
                QTimer::singleShot(1200, this, &TempoPictureSnapshots::showPreview);
            },
            Qt::QueuedConnection);
}

void TempoPictureSnapshots::showPreview()
{
    TempoWidget* tab = m_window->tempoTab();
    const int row = tab ? chosenRow(*tab) : -1;
    if (m_done || row < 0)
        return;
    m_done = true;
    TempoSlotWidget* slot = tab->slotRow(row);
    // As if the user dropped the file on the row: the tab shows its summary.
    const QString file = qEnvironmentVariable("TEMPOLOR_SNAPSHOT_LOAD");
    if (!file.isEmpty())
        slot->loadFile(file);
    auto* field = slot->findChild<QLabel*>(QStringLiteral("slotNameLabel"));
    const QPoint pos = field->rect().center();
    QHelpEvent hover(QEvent::ToolTip, pos, field->mapToGlobal(pos));
    QApplication::sendEvent(field, &hover);
    QTimer::singleShot(400, this, [this, slot, row] {
        // The window with the preview over it, as the screen shows them.
        QPixmap picture = m_window->grab();
        if (TempoMapPreview* preview = slot->preview(); preview && preview->isVisible()) {
            QPainter painter(&picture);
            painter.drawPixmap(m_window->mapFromGlobal(preview->mapToGlobal(QPoint(0, 0))), preview->grab());
            preview->hide();
        }
        save(picture, QStringLiteral("tempolor-tempo-preview.png"));
        openWindow(row);
    });
}

void TempoPictureSnapshots::openWindow(int row)
{
    TempoSlotWidget* slot = m_window->tempoTab()->slotRow(row);
    slot->openTempoMapWindow();
    QTimer::singleShot(600, this, [this, slot] {
        TempoMapWindow* window = slot->tempoMapWindow();
        if (!window)
            return;
        save(window->grab(), QStringLiteral("tempolor-tempo-picture.png"));
        // Everything in the window is drawn, not scaled: at twice the
        // resolution it is what a screen of scale 2 shows.
        QPixmap sharp(window->size() * 2);
        sharp.setDevicePixelRatio(2);
        window->render(&sharp);
        save(sharp, QStringLiteral("tempolor-tempo-picture@2x.png"));
        window->close();
    });
}

void TempoPictureSnapshots::save(const QPixmap& picture, const QString& name)
{
    const QString path = QDir(m_dir).filePath(name);
    const bool ok = picture.save(path);
    std::fprintf(stderr, "tempolor: %s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
}

} // namespace tempolor::ui
