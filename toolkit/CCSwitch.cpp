/*
 * A switch with several positions along one axis. It takes its value range from the position count
 * and its size from one frame of its strip. PositionAt turns a pointer coordinate into a position,
 * and KnobCentre turns a position back into a point. OnMouse ties press, move and release together
 * through m_held. A press selects a position and hides the cursor, moves step from an anchor, and
 * release shows the cursor again over the knob. The wheel adds its turn to a remainder and steps
 * once for each whole notch.
 */
#include "toolkit/CCSwitch.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCPageServices.h"
#include "toolkit/CCToolkit.h"
#include "toolkit/CCWindowServices.h"

#include <algorithm>

namespace toolkit {

CCSwitch::CCSwitch(int32_t id, CCPoint topLeft, uint32_t stripId, int positions, Axis a, int32_t initial,
                   CCPageObject* l, uint16_t mask)
    : CControl(id, {}, 0, std::max(1, positions) - 1, initial, l, mask), axis(a)
{
    CCBitmapCache* cache = GetBitmapCache();
    // Without a cache or with stripId 0 there is no strip, so the rect is empty and nothing is
    // drawn.
    strip = cache && stripId != 0 ? cache->GetStripByFrameCount(stripId, std::max(1, positions), true) : nullptr;
    const int w = strip ? strip->frameWidth : 0;
    const int h = strip ? strip->height : 0;
    rect = {topLeft.x, topLeft.y, topLeft.x + w, topLeft.y + h};
}

CCSwitch::~CCSwitch()
{
    // When the switch is destroyed during a drag, the cursor hidden at the press is shown again.
    if (m_held)
        if (CCPageServices* services = GetServices())
            services->RevealCursor();
    if (strip)
        if (CCBitmapCache* cache = GetBitmapCache())
            cache->Release(strip);
}

int32_t CCSwitch::PositionAt(int32_t x, int32_t y) const
{
    // 64-bit so that along * Positions() cannot overflow.
    const int64_t length = axis == kHorizontal ? rect.Width() : rect.Height();
    const int64_t along = axis == kHorizontal ? x - rect.left : y - rect.top;
    if (length <= 0)
        return minimum;
    // A width of 90 with 3 positions and x 45 past the left edge gives 45 * 3 / 90 = 1. Points
    // outside the rect clamp to the first or last position.
    const int64_t p = along * Positions() / length;
    return static_cast<int32_t>(std::clamp<int64_t>(p, 0, Positions() - 1)) + minimum;
}

CCPoint CCSwitch::KnobCentre(int32_t position) const
{
    const int n = Positions();
    // Example: a width of 90 with n = 3 and i = 1 gives 3 * 90 / 6 = 45, the middle of the centre
    // third.
    const int i = std::clamp(position - minimum, 0, n - 1);
    if (axis == kHorizontal)
        return {rect.left + static_cast<int32_t>((2 * i + 1) * int64_t(rect.Width()) / (2 * n)),
                (rect.top + rect.bottom) / 2};
    return {(rect.left + rect.right) / 2,
            rect.top + static_cast<int32_t>((2 * i + 1) * int64_t(rect.Height()) / (2 * n))};
}

int CCSwitch::GetCursor(int32_t, int32_t)
{
    return axis == kHorizontal ? kCursorResizeLeftRight : kCursorResizeUpDown;
}

void CCSwitch::Step(int32_t by)
{
    // The step is added to the current value, and SetValueIfChanged is left to deal with the
    // value's limits.
    SetValueIfChanged(static_cast<float>(value + by), true);
}

bool CCSwitch::OnMouse(CCMouseMsg& msg)
{
    CCPageServices* services = GetServices();
    switch (msg.type) {
    case kMsgLeftDown:
        if (!enabled || !IsShownAndVisible() || !HitTest(msg.x, msg.y))
            return false;
        m_held = true;
        // Drag steps are measured from the press point, not from the selected position.
        m_anchor = axis == kHorizontal ? msg.x : msg.y;
        SetFocus(true); // the moves of the drag come here first
        SetValueIfChanged(static_cast<float>(PositionAt(msg.x, msg.y)), true);
        if (services)
            services->HideCursorAt(msg.x, msg.y);
        return true;
    case kMsgMouseMove: {
        if (!m_held)
            return false;
        const int32_t at = axis == kHorizontal ? msg.x : msg.y;
        // The anchor moves in whole steps, so the remainder carries over. From anchor 100, a move
        // to 150 steps twice and leaves the anchor at 148. A move of exactly 24 does not step.
        while (at - m_anchor > kDragStep) {
            m_anchor += kDragStep;
            Step(1);
        }
        while (m_anchor - at > kDragStep) {
            m_anchor -= kDragStep;
            Step(-1);
        }
        return true;
    }
    case kMsgLeftUp: {
        // Only a switch that took the press handles the release.
        if (!m_held)
            return false;
        m_held = false;
        SetFocus(false);
        // The cursor comes back over the knob of the final position, not where the button was
        // released.
        const CCPoint knob = KnobCentre(value);
        if (services)
            services->ShowCursorAt(knob.x, knob.y);
        return true;
    }
    case kMsgWheel: {
        if (!enabled || !IsShownAndVisible() || !HitTest(msg.x, msg.y))
            return false;
        // Two turns of 60 make one notch. A turn of -130 gives -1 notch (the division truncates)
        // and keeps -10.
        m_wheel += msg.param2;
        const int32_t notches = m_wheel / kWheelNotch;
        m_wheel -= notches * kWheelNotch;
        if (notches != 0)
            Step(notches);
        return true;
    }
    default:
        return false;
    }
}

void CCSwitch::OnDraw(CCDrawContext& ctx)
{
    // The frame index is the position counted from 0.
    if (strip)
        ctx.DrawFrame(strip, {rect.left, rect.top}, value - minimum);
}

} // namespace toolkit
