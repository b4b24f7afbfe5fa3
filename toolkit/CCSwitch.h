#pragma once
#include "toolkit/CControl.h"

#include <cstdint>

namespace toolkit {

class CCImageStrip;

// A switch of several positions laid along one axis, pictured by a strip of
// one frame per position. Positions are numbered from the left (or the
// top). A press selects the position under the pointer and hides the
// pointer; while the button is held, each move of more than 24 pixels along
// the axis steps one position (right or down: the next); on release the
// pointer reappears over the knob. The wheel steps one position per notch
// (away from the user: the next). Each change reports a 514.
class CCSwitch : public CControl {
public:
    enum Axis : uint8_t { kHorizontal = 0, kVertical = 1 };
    static constexpr int32_t kDragStep = 24;
    static constexpr int32_t kWheelNotch = 120;

    // The rectangle is the top-left corner plus one frame of the strip.
    CCSwitch(int32_t id, CCPoint topLeft, uint32_t stripId, int positions, Axis axis, int32_t initial = 0,
             CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCSwitch() override;

    int Positions() const { return maximum - minimum + 1; }
    // The position under a window point (limited to the switch's positions).
    int32_t PositionAt(int32_t x, int32_t y) const;
    // The centre of a position's part of the switch.
    CCPoint KnobCentre(int32_t position) const;
    bool Held() const { return m_held; }

    int GetCursor(int32_t, int32_t) override;
    bool OnMouse(CCMouseMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;

    CCImageStrip* strip = nullptr;
    Axis axis;

private:
    void Step(int32_t by);

    bool m_held = false;
    int32_t m_anchor = 0; // where the next drag step is measured from
    int32_t m_wheel = 0;  // wheel turn not yet a whole notch
};

} // namespace toolkit
