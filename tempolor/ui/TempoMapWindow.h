#pragma once
// The window a double-click on a slot's name field opens: the slot's
// tempo-map picture at full size, its summary, and a table of its items
// (bar, bars, signature, tempo). It follows the slot while open.
#include "tempolor/tempomap/TempoMapPlot.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace tempolor::ui {

class TempoMapView;

class TempoMapWindow : public QWidget {
    Q_OBJECT
public:
    explicit TempoMapWindow(QWidget* parent = nullptr);

    // slotIndex 0-8; input.title is the slot's name.
    void showSlot(int slotIndex, const tempomap::TempoMapPlotInput& input);

    TempoMapView* view() const { return m_view; }
    QTableWidget* table() const { return m_table; }
    QLabel* summary() const { return m_summary; }

private:
    TempoMapView* m_view = nullptr;
    QLabel* m_summary = nullptr;
    QTableWidget* m_table = nullptr;
};

} // namespace tempolor::ui
