#pragma once
#include "toolkit/CControl.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

class CCImageStrip;

// What a press and a release inside an on/off button do.
enum CCButtonMode : int32_t {
    kModeMomentary = 0,  // 1 on press, 0 on release wherever it happens
    kModeToggle = 1,     // release inside: value = not value
    kModeClick = 2,      // release inside: 1 (notified), then 0 silently
    kModeSet = 3,        // release inside: 1 when it was 0
    kModeClickHover = 4, // as click, and the frame follows the pointer
};

// A button of value 0..1 whose pictures are the frames of an image strip:
// while pressed the last frame; in modes 1, 3 and 4 frame 0 for on (or, in
// mode 4, under the pointer) and frame 1 for off; in modes 0 and 2 the
// second-to-last frame. Every real change of value sends a 514.
class CCOnOffButton : public CControl {
public:
    // At a top-left corner, one frame in size; the strip split by count.
    CCOnOffButton(int32_t id, CCPoint topLeft, uint32_t stripId, int frameCount, int32_t mode, int32_t initialValue = 0,
                  bool transparent = true, CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    // Over a rectangle; the strip split by the rectangle's width. (A named
    // maker, so that a braced position never reads as a rectangle.)
    static CCOnOffButton* OverRect(int32_t id, const CCRect& rect, uint32_t stripId, int32_t mode,
                                   int32_t initialValue = 0, bool transparent = true, CCPageObject* listener = nullptr,
                                   uint16_t groupMask = 0);
    // As the first form, with a second strip drawn over the first in a tint
    // for off, on, and pressed or hovered (a colour of 0, 0, 0 is no tint).
    CCOnOffButton(int32_t id, CCPoint topLeft, uint32_t stripId, uint32_t tintStripId, int frameCount, int32_t mode,
                  int32_t initialValue, CCColour offColour, CCColour onColour, CCColour hoverColour,
                  bool transparent = true, CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCOnOffButton() override;

    // The frame the button shows now.
    int CurrentFrame() const;

    int GetCursor(int32_t, int32_t) override { return 300; }
    bool OnMouse(CCMouseMsg& msg) override;
    void OnEnabledChanged(bool enabled) override;
    void OnDraw(CCDrawContext& ctx) override;
    bool OnMessage(CCMsg& msg) override;

    uint8_t pressed = 0;
    uint8_t hover = 0;
    CCImageStrip* strip = nullptr;
    CCImageStrip* tintStrip = nullptr;
    CCColour offColour{0, 0, 0, 0};
    CCColour onColour{0, 0, 0, 0};
    int32_t mode = kModeMomentary;
    CCColour hoverColour{0, 0, 0, 0};

private:
    void ReleaseAction();
};

// A button that is only text (and an optional background): for one click
// inside it reports 1 on press, 0 on release, then 1 and (silently) 0. The
// text is drawn only when a hover font is given, in the hover font while the
// pointer is over it.
class CCTextButton : public CControl {
public:
    CCTextButton(int32_t id, const CCRect& rect, CCFont* font, CCFont* hoverFont, uint32_t backgroundId = 0,
                 CCPageObject* listener = nullptr, uint16_t groupMask = 0);

    void SetText(const char* text);
    void SetText(std::string_view text);
    const std::string& Text() const { return m_text; }

    void GetText(char* buffer, size_t capacity) override;
    int GetCursor(int32_t, int32_t) override { return 300; }
    bool OnMouse(CCMouseMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;
    bool OnMessage(CCMsg& msg) override;

    CCFont* hoverFont = nullptr;
    uint8_t pressed = 0;
    uint8_t hover = 0;

private:
    std::string m_text;
};

} // namespace toolkit
