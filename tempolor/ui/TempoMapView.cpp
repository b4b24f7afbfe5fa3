/*
 * Keeps the input and a plot laid out for the widget's current size; setInput and resizeEvent redo
 * the layout, so paintEvent only draws.
 */
#include "tempolor/ui/TempoMapView.h"

#include "tempolor/ui/TempoMapPainter.h"

#include <QPainter>

namespace tempolor::ui {

TempoMapView::TempoMapView(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole rectangle white itself, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TempoMapView::setInput(const tempomap::TempoMapPlotInput& input)
{
    m_input = input;
    relayout();
    update();
}

void TempoMapView::relayout()
{
    m_plot = layoutTempoMapPicture(m_input, size());
}

void TempoMapView::resizeEvent(QResizeEvent*)
{
    relayout();
}

void TempoMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    paintTempoMap(painter, m_plot);
}

} // namespace tempolor::ui
