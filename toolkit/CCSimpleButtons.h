#pragma once
#include "toolkit/CCButtons.h"

#include <cstdint>

namespace toolkit {

// An on/off button of a two-frame strip: frame 1 for value 1, frame 0 for
// value 0, drawn in the hover tint while the pointer is over it. Presses and
// releases follow the on/off button's mode.
class CSimpleButton : public CCOnOffButton {
public:
    CSimpleButton(int32_t id, CCPoint topLeft, uint32_t stripId, int32_t mode, int32_t initialValue = 0,
                  CCColour hoverTint = {0, 0, 0, 0}, bool transparent = true, CCPageObject* listener = nullptr,
                  uint16_t groupMask = 0);

    void OnDraw(CCDrawContext& ctx) override;
};

// An on/off button that flashes while it is on. Strip of three frames:
// 0 lit, 1 dark, 2 pressed. With value 1 it shows its flash state's frame
// (lit and dark in turn, every `flashMs`), otherwise the dark frame; while
// pressed the pressed frame. A parameter value (513) changes the value
// without a redraw: the next flash shows it.
class CCFlashingOnOffButton : public CCOnOffButton {
public:
    static constexpr uint32_t kDefaultFlashMs = 400;

    CCFlashingOnOffButton(int32_t id, CCPoint topLeft, uint32_t stripId, int32_t mode, int32_t initialValue = 0,
                          uint32_t flashMs = kDefaultFlashMs, bool transparent = true, CCPageObject* listener = nullptr,
                          uint16_t groupMask = 0);
    ~CCFlashingOnOffButton() override;

    // The frame the button shows now.
    int FlashFrame() const;
    uint32_t TimerId() const { return m_timerId; }

    void OnLayout() override;
    void SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force) override;
    bool OnMessage(CCMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;

    uint8_t flashOn = 1; // lit half of the flash
    uint32_t flashMs;

private:
    void FollowValue();

    uint32_t m_timerId;
    bool m_running = false;
};

} // namespace toolkit
