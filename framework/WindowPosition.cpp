/*
 * Packs a window position into one 32-bit settings value and back, and places a window inside a
 * screen area, either by clamping a stored position or by centring it.
 */
#include "framework/WindowPosition.h"

#include <algorithm>

namespace framework {

namespace {

// Example: edge 1500, extent 640, start 0, length 1920 gives offset 1500. Since 1500 + 640 = 2140
// >= 1920, the offset becomes 1920 - 640 - 1 = 1279.
int32_t clampEdge(int32_t edge, int32_t extent, int32_t start, int32_t length)
{
    int32_t offset = std::max(edge - start, 0);
    if (offset + extent >= length)
        offset = std::max(length - extent - 1, 0);
    return start + offset;
}

} // namespace

WindowPoint decodePosition(uint32_t stored)
{
    return {static_cast<int16_t>(stored & 0xFFFFu), static_cast<int16_t>(stored >> 16)};
}

uint32_t encodePosition(WindowPoint position)
{
    // Negative edges are stored as 0, so a decoded stored position is never negative.
    const auto left = static_cast<uint32_t>(std::max(position.x, 0));
    const auto top = static_cast<uint32_t>(std::max(position.y, 0));
    return (top << 16) | (left & 0xFFFFu);
}

WindowPoint clampIntoArea(WindowPoint position, int32_t width, int32_t height, const toolkit::CCRect& area)
{
    return {clampEdge(position.x, width, area.left, area.Width()),
            clampEdge(position.y, height, area.top, area.Height())};
}

WindowPoint centredOn(const toolkit::CCRect& screen, int32_t width, int32_t height)
{
    return {screen.left + (screen.Width() - width) / 2, screen.top + (screen.Height() - height) / 2};
}

} // namespace framework
