#pragma once
// A tempo-map picture as an SVG document (SVG 1.1), drawn by the same
// drawTempoMap as the picture on screen.
#include "tempolor/tempomap/TempoMapPlot.h"

#include <string>

namespace tempolor::tempomap {

// The text family the SVG asks for; the plot's text widths should be
// measured with the first of them.
extern const char* const kPlotFontFamilies;

// width and height of the document are the plot's, in pixels.
std::string tempoMapSvg(const TempoMapPlot& plot);

} // namespace tempolor::tempomap
