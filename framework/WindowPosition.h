#pragma once
// The remembered window position ("MainWindow_p"): two signed 16-bit screen
// coordinates in one 32-bit value, brought back inside the screen's usable
// area when the window is placed again.
#include "toolkit/CCGeometry.h"

#include <cstdint>

namespace framework {

using WindowPoint = toolkit::CCPoint; // screen coordinates

// Left edge in bits 0-15, top edge in bits 16-31, each sign-extended.
WindowPoint decodePosition(uint32_t stored);
// The stored form; each edge is at least 0.
uint32_t encodePosition(WindowPoint position);

// A stored position placed inside `area` (the screen's usable area): an edge
// before the area's start moves to it; a window reaching to or past the far
// edge is moved so that it ends one pixel before it, but never before the
// start.
WindowPoint clampIntoArea(WindowPoint position, int32_t width, int32_t height, const toolkit::CCRect& area);

// The window centred on `screen` (integer halves).
WindowPoint centredOn(const toolkit::CCRect& screen, int32_t width, int32_t height);

} // namespace framework
