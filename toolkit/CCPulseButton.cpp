/*
 * Makes an on/off button with a three-frame strip (base, glow, pressed) whose glow animates on a
 * timer of its own while its value is 1. FollowValue starts that timer when the value is 1, and
 * stops it and clears the glow otherwise; SetValue and OnLayout both call it. Ticks carrying this
 * button's timer id drive Step. Step either ramps the glow up to full and stops, or raises and
 * lowers it again and again while pulsing. OnDraw blends the glow frame over a dimmed base frame.
 */
#include "toolkit/CCPulseButton.h"

#include "toolkit/CCControlTimer.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCPageServices.h"

#include <algorithm>

namespace toolkit {

namespace {

constexpr int kPulseFrames = 3;
constexpr int kBaseFrame = 0;
constexpr int kGlowFrame = 1;
constexpr int kPressedFrame = 2;
constexpr int kFullGlow = 255;

} // namespace

// A fresh timer id lets OnMessage tell this button's ticks from any other timer's.
CCPulseButton::CCPulseButton(int32_t id, CCPoint topLeft, uint32_t stripId, int32_t m, int32_t initialValue, bool pulse,
                             bool transparent, CCPageObject* l, uint16_t mask)
    : CCOnOffButton(id, topLeft, stripId, kPulseFrames, m, initialValue, transparent, l, mask), pulsing(pulse ? 1 : 0),
      m_timerId(NewControlTimerId())
{}

CCPulseButton::~CCPulseButton()
{
    StopTimer();
}

void CCPulseButton::StopTimer()
{
    // Guarded by m_running, so repeated calls reach the services at most once per start.
    if (!m_running)
        return;
    if (CCPageServices* services = GetServices())
        services->StopTimer(m_timerId);
    // Cleared even when no services were found.
    m_running = false;
}

void CCPulseButton::FollowValue()
{
    if (value == 1) {
        // Covers a glow that is already full after a non-pulsing ramp, and a timer that is already
        // running; neither starts a second timer.
        if (m_running || glow == kFullGlow)
            return;
        // Without services the timer does not start and m_running stays false, so a later
        // FollowValue can try again.
        if (CCPageServices* services = GetServices()) {
            services->StartTimer(m_timerId, kTickMs);
            m_running = true;
        }
    } else if (glow != 0 || m_running) {
        StopTimer();
        glow = 0;
        falling = 0;
        Invalidate(true);
    }
}

void CCPulseButton::OnLayout()
{
    // Retries the timer start once the button sits where GetServices can find services.
    FollowValue();
}

void CCPulseButton::SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force)
{
    CCOnOffButton::SetValue(v, notify, redraw, onlyThis, force);
    FollowValue();
}

void CCPulseButton::Step()
{
    int next = glow;
    // A non-pulsing button climbs by kGlowStep and stays at 255.
    if (!pulsing) {
        next = std::min(kFullGlow, next + kGlowStep);
        if (next == kFullGlow)
            StopTimer(); // lit for good until switched off
    } else if (!falling) {
        // When pulsing, the glow rises to 255, then `falling` makes later steps lower it to 0, and
        // then it rises again.
        next = std::min(kFullGlow, next + kPulseRise);
        falling = next == kFullGlow;
    } else {
        next = std::max(0, next - kPulseFall);
        falling = next != 0;
    }
    glow = static_cast<uint8_t>(next);
    Invalidate(true);
}

bool CCPulseButton::OnMessage(CCMsg& msg)
{
    if (msg.type == kMsgTimer && static_cast<uint32_t>(msg.param1) == m_timerId) {
        // A tick that arrives after StopTimer is claimed without stepping.
        if (m_running)
            Step();
        return true;
    }
    return CCOnOffButton::OnMessage(msg);
}

void CCPulseButton::OnDraw(CCDrawContext& ctx)
{
    if (!strip || !IsShownAndVisible())
        return;
    const CCPoint at{rect.left, rect.top};
    const uint8_t saved = ctx.alpha;
    // The pressed frame is drawn alone at the context's own alpha.
    if (pressed) {
        ctx.DrawFrame(strip, at, kPressedFrame);
        return;
    }
    // The base frame is drawn at 5/8 of the context alpha: 255 gives 159.
    ctx.alpha = static_cast<uint8_t>(saved * 5 / 8);
    ctx.DrawFrame(strip, at, kBaseFrame);
    if (glow > 0) {
        // The glow scales with the context alpha: glow 128 at 255 gives 127, and glow 255 at 255
        // gives 254.
        ctx.alpha = static_cast<uint8_t>(glow * saved / 256);
        ctx.DrawFrame(strip, at, kGlowFrame);
    }
    ctx.alpha = saved;
}

} // namespace toolkit
