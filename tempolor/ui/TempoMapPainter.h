#pragma once
// The tempo-map picture drawn with QPainter: on widgets (the preview and the
// tempo-map window), into images at the screen's scale, and into PNG and
// SVG files. The geometry comes from tempomap::layoutTempoMap, measured with
// the fonts used here.
#include "tempolor/tempomap/TempoMapPlot.h"

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>

class QPainter;

namespace tempolor::ui {

QFont plotFont(tempomap::PlotFont font, const tempomap::PlotFontSizes& sizes);

// The geometry of a picture of this logical size, fonts chosen by the size.
tempomap::TempoMapPlot layoutTempoMapPicture(const tempomap::TempoMapPlotInput& input, QSize size);

// Draws the plot in logical coordinates; the painter's device decides the
// resolution (a widget or an image of devicePixelRatio 2 gets twice the
// pixels).
void paintTempoMap(QPainter& painter, const tempomap::TempoMapPlot& plot);

// The picture at size (logical) with devicePixelRatio device pixels per
// unit; a null image when the input has no items.
QImage renderTempoMap(const tempomap::TempoMapPlotInput& input, QSize size, qreal devicePixelRatio = 1.0);

// Writes the picture as PNG (size in pixels) or SVG, chosen by the file's
// suffix (.png, .svg). False with a reason on failure.
bool saveTempoMapPicture(const tempomap::TempoMapPlotInput& input, QSize size, const QString& path,
                         QString* reason = nullptr);

} // namespace tempolor::ui
