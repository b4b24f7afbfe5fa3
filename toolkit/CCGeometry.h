#pragma once
#include <algorithm>
#include <cstdint>

namespace toolkit {

// A point in logical window pixels.
struct CCPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const CCPoint&, const CCPoint&) = default;
};

// A rectangle in logical window pixels: left/top inclusive, right/bottom
// exclusive. An empty rectangle has right <= left or bottom <= top.
struct CCRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
    // Strict overlap: rectangles that only touch do not intersect.
    bool Intersects(const CCRect& o) const
    {
        return top < o.bottom && o.top < bottom && left < o.right && o.left < right;
    }
    // The common part, or 0, 0, 0, 0 when the rectangles do not overlap.
    CCRect Intersected(const CCRect& o) const
    {
        if (!Intersects(o))
            return {};
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    // The smallest rectangle holding both (min left/top, max right/bottom).
    CCRect United(const CCRect& o) const
    {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    CCRect Offset(int32_t dx, int32_t dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
    friend bool operator==(const CCRect&, const CCRect&) = default;
};

// A colour as four bytes: red, green, blue, alpha (straight, not premultiplied).
struct CCColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;

    // A tint of 0, 0, 0 means "no tint", whatever its alpha.
    bool IsNoTint() const { return red == 0 && green == 0 && blue == 0; }
    friend bool operator==(const CCColour&, const CCColour&) = default;
};

} // namespace toolkit
