#pragma once
#include "toolkit/CCButtons.h"

#include <cstdint>

namespace toolkit {

// An on/off button that glows while it is on. Strip of three frames: 0 the
// base, 1 the glow, 2 pressed. The base is drawn at five eighths of the
// opacity and the glow over it at glow x opacity / 256. Switching to value 1
// starts a 50 ms window timer that raises the glow by 20 per tick until 255
// and stops there; in pulsing mode it rises by 64 to 255, falls by 16 to 0
// and rises again for as long as the button is on. Switching off stops the
// timer and puts the glow out.
class CCPulseButton : public CCOnOffButton {
public:
    static constexpr uint32_t kTickMs = 50;
    static constexpr int kGlowStep = 20;
    static constexpr int kPulseRise = 64;
    static constexpr int kPulseFall = 16;

    CCPulseButton(int32_t id, CCPoint topLeft, uint32_t stripId, int32_t mode, int32_t initialValue = 0,
                  bool pulsing = false, bool transparent = true, CCPageObject* listener = nullptr,
                  uint16_t groupMask = 0);
    ~CCPulseButton() override;

    void SetPulsing(bool on) { pulsing = on ? 1 : 0; }
    bool TimerRunning() const { return m_running; }
    uint32_t TimerId() const { return m_timerId; }

    void OnLayout() override;
    void SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force) override;
    bool OnMessage(CCMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;

    uint8_t glow = 0;
    uint8_t pulsing = 0;
    uint8_t falling = 0; // pulsing: the glow is on its way down

private:
    void FollowValue();
    void Step();
    void StopTimer();

    uint32_t m_timerId;
    bool m_running = false;
};

} // namespace toolkit
