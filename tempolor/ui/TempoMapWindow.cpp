/*
 * Builds a separate top-level window that shows one slot's tempo map three ways: a TempoMapView
 * drawn from the plot input, a selectable summary line, and a read-only table with one row per
 * item. The constructor only lays out the three widgets, and showSlot fills all of them from the
 * same TempoMapPlotInput. showSlot may be called again on an open window because it resets the
 * table's row count and replaces every cell each time.
 */
#include "tempolor/ui/TempoMapWindow.h"

#include "tempolor/tempomap/TempoMapSummary.h"
#include "tempolor/ui/TempoMapView.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tempolor::ui {

using tempomap::TempoMapItem;

// Qt::Window gives this widget a window of its own even when it has a parent, so it is not drawn
// inside the parent.
TempoMapWindow::TempoMapWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("tempoMapWindow"));
    resize(660, 600);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    m_view = new TempoMapView(this);
    m_view->setObjectName(QStringLiteral("tempoMapView"));
    m_view->setMinimumSize(480, 240);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Stretch factors 3 and 2 split the height left over by the summary: the picture gets three
    // parts and the table two.
    layout->addWidget(m_view, 3);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("tempoMapSummary"));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("tempoMapItems"));
    m_table->setHorizontalHeaderLabels({tr("Bar"), tr("Bars"), tr("Signature"), tr("Tempo (BPM)")});
    m_table->verticalHeader()->setVisible(false);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setAlternatingRowColors(true);
    layout->addWidget(m_table, 2);
}

void TempoMapWindow::showSlot(int slotIndex, const tempomap::TempoMapPlotInput& input)
{
    const QString name = QString::fromStdString(input.title);
    // slotIndex is zero-based, so slot 0 is titled "Slot 1".
    setWindowTitle(tr("Slot %1: %2").arg(slotIndex + 1).arg(name));
    m_view->setInput(input);

    QStringList extras;
    if (input.countIn > 0)
        extras << (input.countIn == 1 ? tr("count-in 1 bar") : tr("count-in %1 bars").arg(input.countIn));
    if (input.loop)
        extras << tr("loops");
    // The items' summary comes first and count-in and loop follow after "; ", e.g. a count-in of 2
    // with loop gives "...; count-in 2 bars, loops".
    QString text = tempomap::summaryText(tempomap::summarize(input.items));
    if (!extras.isEmpty())
        text += QStringLiteral("; ") + extras.join(QStringLiteral(", "));
    m_summary->setText(text);

    // setRowCount drops rows past the new count, so a shorter map shown after a longer one leaves
    // no old rows behind.
    m_table->setRowCount(static_cast<int>(input.items.size()));
    // Bar numbers start at 1 and each item starts after the bars of the items before it: items of
    // 4 and 8 bars start at bars 1 and 5.
    unsigned bar = 1;
    for (int row = 0; row < static_cast<int>(input.items.size()); ++row) {
        const TempoMapItem& item = input.items[static_cast<size_t>(row)];
        // The tempo is split by 100 into a whole part and a two-digit fraction: 12050 prints as
        // "120.50".
        const QString cells[] = {QString::number(bar), QString::number(item.bars()),
                                 QStringLiteral("%1/%2").arg(item.numerator()).arg(item.denominator()),
                                 QString::asprintf("%u.%02u", item.tempo() / 100u, item.tempo() % 100u)};
        for (int column = 0; column < 4; ++column) {
            auto* cell = new QTableWidgetItem(cells[column]);
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes over each cell and deletes the one it replaces.
            m_table->setItem(row, column, cell);
        }
        bar += item.bars();
    }
    m_table->setCurrentItem(nullptr);
}

} // namespace tempolor::ui
