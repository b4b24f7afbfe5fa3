/*
 * Two on/off buttons that draw themselves from image strips. CSimpleButton shows frame 1 for value
 * 1 and frame 0 otherwise, and swaps the context tint for its hover colour only while it draws.
 * CCFlashingOnOffButton keeps a page timer running while its value is 1 and page services are
 * reachable. FollowValue starts or stops that timer after layout and after each SetValue. Each
 * tick of the timer flips flashOn and redraws, and FlashFrame turns pressed, value and flashOn
 * into a frame.
 */
#include "toolkit/CCSimpleButtons.h"

#include "toolkit/CCControlTimer.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCPageServices.h"

namespace toolkit {

namespace {

// Strip frames: 0 for off, 1 for on.
constexpr int kSimpleFrames = 2;
constexpr int kFlashFrames = 3;
constexpr int kFlashLit = 0;
constexpr int kFlashDark = 1;
constexpr int kFlashPressed = 2;

} // namespace

// ---- simple button ---------------------------------------------------------

CSimpleButton::CSimpleButton(int32_t id, CCPoint topLeft, uint32_t stripId, int32_t m, int32_t initialValue,
                             CCColour hoverTint, bool transparent, CCPageObject* l, uint16_t mask)
    : CCOnOffButton(id, topLeft, stripId, kSimpleFrames, m, initialValue, transparent, l, mask)
{
    hoverColour = hoverTint;
}

void CSimpleButton::OnDraw(CCDrawContext& ctx)
{
    if (!strip || !IsShownAndVisible())
        return;
    // The tint is restored after the frame so the hover colour never reaches later draws on the
    // same context.
    const CCColour saved = ctx.tint;
    if (hover)
        ctx.tint = hoverColour;
    // Any value but 1, such as 0 or 2, shows frame 0.
    ctx.DrawFrame(strip, {rect.left, rect.top}, value == 1 ? 1 : 0);
    ctx.tint = saved;
}

// ---- flashing button -------------------------------------------------------

CCFlashingOnOffButton::CCFlashingOnOffButton(int32_t id, CCPoint topLeft, uint32_t stripId, int32_t m,
                                             int32_t initialValue, uint32_t ms, bool transparent, CCPageObject* l,
                                             uint16_t mask)
    : CCOnOffButton(id, topLeft, stripId, kFlashFrames, m, initialValue, transparent, l, mask), flashMs(ms),
      m_timerId(NewControlTimerId())
{}

CCFlashingOnOffButton::~CCFlashingOnOffButton()
{
    // StopTimer is called only for a timer this button started.
    if (m_running)
        if (CCPageServices* services = GetServices())
            services->StopTimer(m_timerId);
}

int CCFlashingOnOffButton::FlashFrame() const
{
    if (pressed)
        return kFlashPressed;
    // Pressed wins. Otherwise value 1 with flashOn 0 gives frame 1 (dark), and value 0 gives dark
    // whatever flashOn holds.
    return value == 1 && flashOn ? kFlashLit : kFlashDark;
}

void CCFlashingOnOffButton::FollowValue()
{
    CCPageServices* services = GetServices();
    // With no services no timer can run, so the button does not flash even at value 1.
    const bool want = value == 1 && services;
    if (want && !m_running) {
        flashOn = 1; // a button switched on shows lit at once
        services->StartTimer(m_timerId, flashMs);
        m_running = true;
    } else if (!want && m_running) {
        if (services)
            services->StopTimer(m_timerId);
        m_running = false;
    }
}

void CCFlashingOnOffButton::OnLayout()
{
    // The constructor starts no timer, so a button created with value 1 begins flashing at its
    // first layout.
    FollowValue();
}

void CCFlashingOnOffButton::SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force)
{
    // The base sets the value first, so FollowValue reads the new one.
    CCOnOffButton::SetValue(v, notify, redraw, onlyThis, force);
    FollowValue();
}

bool CCFlashingOnOffButton::OnMessage(CCMsg& msg)
{
    // Timer messages for other ids fall through and are not consumed.
    if (msg.type == kMsgTimer && static_cast<uint32_t>(msg.param1) == m_timerId) {
        flashOn = flashOn ? 0 : 1;
        Invalidate(true);
        return true;
    }
    if (msg.type == kMsgParamValue) {
        SetValueDefault(static_cast<float>(FloatToValue(msg.value)), false, true);
        return true;
    }
    return false;
}

void CCFlashingOnOffButton::OnDraw(CCDrawContext& ctx)
{
    if (!strip || !IsShownAndVisible())
        return;
    ctx.DrawFrame(strip, {rect.left, rect.top}, FlashFrame());
}

} // namespace toolkit
