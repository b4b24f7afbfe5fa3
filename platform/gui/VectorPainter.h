#pragma once
// The system's painter of lines, curves, text and smooth stretches for the
// toolkit: QPainter on Linux, GDI+ on Windows.
#include "toolkit/CCVectorPainter.h"

#include <memory>

namespace platform::gui {

std::unique_ptr<toolkit::CCVectorPainter> MakeVectorPainter();

} // namespace platform::gui
