#pragma once
#include "toolkit/CControl.h"

#include <cstdint>

namespace toolkit {

class CCImageStrip;

// Display controls: they show their value and take no input.

// A lamp of several states: frame `value` of a strip (0 .. frames - 1).
class CCIndicator : public CControl {
public:
    // The rectangle is the top-left corner plus one frame.
    CCIndicator(int32_t id, CCPoint topLeft, uint32_t stripId, int frameCount, int32_t initial = 0,
                CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCIndicator() override;

    bool HitTest(int32_t, int32_t) override { return false; }
    void OnDraw(CCDrawContext& ctx) override;

    CCImageStrip* strip = nullptr;
};

// A bar graph of two pictures of one size, empty and full: the empty one
// whole, and over it the part of the full one that the value's share of the
// range covers, from the left (horizontal) or from the bottom (vertical).
class CCBargraph : public CControl {
public:
    enum Axis : uint8_t { kHorizontal = 0, kVertical = 1 };

    // The rectangle is the top-left corner plus the empty picture's size.
    CCBargraph(int32_t id, CCPoint topLeft, uint32_t emptyId, uint32_t fullId, Axis axis, int32_t minimum,
               int32_t maximum, CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCBargraph() override;

    // Logical pixels of the full picture shown at the current value.
    int32_t FilledLength() const;

    bool HitTest(int32_t, int32_t) override { return false; }
    void OnDraw(CCDrawContext& ctx) override;

    CCBitmap* fullBitmap = nullptr; // the empty picture is the background
    Axis axis;
};

// A row (or column) of LEDs from a two-frame strip (0 lit, 1 dark), `count`
// of them `pitch` pixels apart. The value is how many are lit, from the
// left or, in a column, from the bottom, like a level meter.
class CCLedArray : public CControl {
public:
    enum Axis : uint8_t { kHorizontal = 0, kVertical = 1 };

    CCLedArray(int32_t id, CCPoint topLeft, uint32_t stripId, int count, int32_t pitch, Axis axis, int32_t initial = 0,
               CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCLedArray() override;

    int Count() const { return maximum; }
    // Whether LED `index` (0 = first from the left or the bottom) is lit.
    bool Lit(int index) const { return index >= 0 && index < value; }
    // Where LED `index` is drawn.
    CCPoint LedAt(int index) const;

    bool HitTest(int32_t, int32_t) override { return false; }
    void OnDraw(CCDrawContext& ctx) override;

    CCImageStrip* strip = nullptr;
    int32_t pitch;
    Axis axis;
};

} // namespace toolkit
