#pragma once
#include "toolkit/CCGeometry.h"

#include <cstdint>

// The software blend of bitmaps onto the back buffer. Every operation works
// on rows of premultiplied 0xAARRGGBB pixels and treats the four bytes of a
// pixel alike ("each channel").
namespace toolkit::pixel {

inline uint32_t Alpha(uint32_t p)
{
    return p >> 24;
}
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return (a << 24) | (r << 16) | (g << 8) | b;
}

// Straight 0xAARRGGBB to premultiplied: a pixel whose alpha is not 255 has
// red, green and blue each become value * alpha >> 8.
uint32_t Premultiply(uint32_t straight);

// Each of red, green and blue multiplied by the tint's channel, >> 8.
uint32_t Tint(uint32_t pixel, CCColour tint);

// How one row of a bitmap is put onto a row of the target.
struct BlendMode {
    uint8_t alpha = 255;  // the context's opacity
    bool hasAlpha = true; // the source has an alpha channel (a 32-bit image)
    bool useAlpha = true; // below opacity 255, weigh by the source's alpha
    bool tinted = false;
    CCColour tint{};
};

// Plain copy of `count` pixels.
void CopyRow(uint32_t* dst, const uint32_t* src, int count);
// The blend rules for alpha 255 and below, with an optional tint applied to
// the source first. `count` source pixels land on `count` target pixels.
void BlendRow(uint32_t* dst, const uint32_t* src, int count, const BlendMode& mode);
// As BlendRow, reading each source pixel twice (a 1x row onto a 2x target).
void BlendRowDoubled(uint32_t* dst, const uint32_t* src, int count, const BlendMode& mode);

// Fills with an opaque colour (the colour's own alpha ignored).
void FillRowSolid(uint32_t* dst, int count, CCColour colour);
// Lays a colour at opacity `alpha` (0-255) over the row.
void FillRowBlend(uint32_t* dst, int count, CCColour colour, uint8_t alpha);

} // namespace toolkit::pixel
