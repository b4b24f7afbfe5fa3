#pragma once
// A widget that shows a tempo-map picture at its own size: in the preview
// on a slot's name field and in the tempo-map window. Painted directly, so
// it is sharp at any screen scale.
#include "tempolor/tempomap/TempoMapPlot.h"

#include <QWidget>

namespace tempolor::ui {

class TempoMapView : public QWidget {
    Q_OBJECT
public:
    explicit TempoMapView(QWidget* parent = nullptr);

    void setInput(const tempomap::TempoMapPlotInput& input);
    const tempomap::TempoMapPlotInput& input() const { return m_input; }
    // The geometry as last laid out for the widget's size.
    const tempomap::TempoMapPlot& plot() const { return m_plot; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    tempomap::TempoMapPlotInput m_input;
    tempomap::TempoMapPlot m_plot;
};

} // namespace tempolor::ui
