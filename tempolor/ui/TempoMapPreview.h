#pragma once
// The tooltip-sized picture shown while the pointer rests on a slot's name
// field. It goes away when the pointer leaves the field, on a click, or
// after a while, like a tooltip.
#include "tempolor/tempomap/TempoMapPlot.h"

#include <QFrame>
#include <QTimer>

namespace tempolor::ui {

class TempoMapView;

class TempoMapPreview : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;
    static constexpr int kHeight = 160;

    explicit TempoMapPreview(QWidget* parent);

    // Shows the picture with its top-left corner near globalPos, kept on
    // the screen.
    void showAt(const QPoint& globalPos, const tempomap::TempoMapPlotInput& input);
    TempoMapView* view() const { return m_view; }

private:
    TempoMapView* m_view = nullptr;
    QTimer m_hideTimer;
};

} // namespace tempolor::ui
