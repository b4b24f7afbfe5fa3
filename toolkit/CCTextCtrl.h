#pragma once
#include "toolkit/CControl.h"

#include <cstdint>
#include <string_view>

namespace toolkit {

// An editable one-line text field over an optional background bitmap. A
// click starts editing in a one-line edit box laid over the field
// (CCEditCtrl); a committed text arrives as 525 TextEntered and becomes the
// field's text. The field may show and edit another control's value
// (linkedControl).
class CCTextCtrl : public CControl {
public:
    // Characters the field holds at most.
    static constexpr int kMaxChars = 255;
    // Characters an edit may commit at most.
    static constexpr int kMaxTypedChars = 127;

    CCTextCtrl(int32_t id, const CCRect& rect, uint32_t backgroundId, CCPageObject* listener = nullptr,
               uint16_t groupMask = 0);
    ~CCTextCtrl() override;

    // Keeps at most maxLength characters.
    void SetText(std::string_view text, bool redraw = true);
    std::string_view Text() const { return {m_text, m_length}; }
    void SetPassword(bool on);
    void SetEditable(bool on) { editable = on ? 1 : 0; }
    void SetMaxLength(int n);
    // The last `px` columns of a background wider than the field stay visible
    // at its right edge.
    void SetRightCap(int px) { rightCap = px < 0 ? 0 : px; }
    // The background is drawn multiplied by this colour while hovered.
    void SetHoverTint(CCColour colour) { tint = colour; }
    // Starts editing as a click inside does; false when the field cannot be
    // edited now.
    bool BeginEdit();
    bool IsEditing() const;

    void GetText(char* buffer, size_t capacity) override;
    bool HitTest(int32_t x, int32_t y) override;
    int GetCursor(int32_t x, int32_t y) override;
    void OnDraw(CCDrawContext& ctx) override;
    bool OnMouse(CCMouseMsg& msg) override;
    bool OnMessage(CCMsg& msg) override;
    void ShowValueText(std::string_view text, bool redraw) override { SetText(text, redraw); }
    void LinkValueControl(CControl* control) override { linkedControl = control; }

    CControl* linkedControl = nullptr;
    uint16_t maxLength = kMaxChars;
    uint8_t textIsValue = 0;
    uint8_t editable = 1;
    uint8_t password = 0;
    int32_t rightCap = 3;
    CCColour tint{0, 0, 0, 0};

private:
    // Up to 255 characters of up to four bytes each, and the terminator.
    char m_text[kMaxChars * 4 + 1] = {};
    size_t m_length = 0;
};

} // namespace toolkit
