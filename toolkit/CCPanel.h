#pragma once
#include "toolkit/CControl.h"

#include <array>
#include <cstdint>
#include <optional>

namespace toolkit {

class CCPageManager;

// A group of controls over an optional fill, background bitmap and frame.
// The panel itself reacts to the mouse only when it takes the mouse; its
// children receive their messages in any case.
class CCPanel : public CControl {
public:
    CCPanel(int32_t id, const CCRect& rect, uint32_t backgroundId = 0, CCPageObject* listener = nullptr,
            uint16_t groupMask = 0);
    // Id 4096.
    CCPanel(const CCRect& rect, uint32_t backgroundId = 0, CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    // The rectangle is the top-left corner plus the background's size.
    CCPanel(CCPoint topLeft, uint32_t backgroundId, CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CCPanel() override;

    // Null removes the fill.
    void SetFill(const CCColour* colour);
    void SetTakesMouse(bool on) { takesMouse = on ? 1 : 0; }
    // Eight bitmaps: the corners top-left, top-right, bottom-right,
    // bottom-left, then the edges top, right, bottom, left (0 = none). The
    // frame is drawn inside the panel's edges at `alpha`.
    void SetFrame(const std::array<uint32_t, 8>& ids, uint8_t alpha);
    void ShowAsModal(CCPageManager& manager);

    bool HandleMouse(CCMouseMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;

    std::array<CCBitmap*, 8> frame{};
    uint8_t frameAlpha = 255;
    uint8_t takesMouse = 0;
    std::optional<CCColour> fill;
};

// A panel the page manager shows modally. Close mode 0: a click outside or
// an unhandled click inside closes it; 1: only a click outside closes it,
// and presses inside are claimed; 2: as 0, and presses are claimed.
class CCModalPanel : public CCPanel {
public:
    CCModalPanel(CCPoint topLeft, uint32_t backgroundId, int32_t closeMode, CCPageObject* listener = nullptr,
                 uint16_t groupMask = 0);

    int ModalCloseMode() const override { return closeMode; }

    int32_t closeMode = 0;
    // The child whose press cancels the panel (Escape presses it); none:
    // Escape closes the panel as a click outside does.
    CControl* cancelControl = nullptr;
};

} // namespace toolkit
