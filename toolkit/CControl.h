#pragma once
#include "toolkit/CCPageObject.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace toolkit {

class CCBitmapFont;
struct CCFontSpec;

// Base of every widget: an integer value in a range with a normalised float
// view, the notification of a user's change (514 ValueChanged to the
// listener, or up the parents), the link to the parameter or preference of
// the same id, group selection of siblings, and the common mouse behaviour
// (claiming presses, hover tracking). Widgets override OnMessage, OnMouse,
// OnDraw, GetText and AlwaysNotify.
class CControl : public CCPageObject {
public:
    // Id 4096, range 1, value 0.
    CControl();
    // `rect` is relative to the future parent; `listener` may be null.
    CControl(int32_t id, const CCRect& rect, int32_t minimum, int32_t maximum, int32_t value,
             CCPageObject* listener = nullptr, uint16_t groupMask = 0);
    ~CControl() override;

    bool HandleMessage(CCMsg& msg) override;
    bool HandleMouse(CCMouseMsg& msg) override;
    void SetEnabled(bool enabled, uint8_t alpha = 0) override;
    void SetVisible(bool visible) override;
    // Inside the hit rectangle and inside every ancestor that clips its
    // children (a scrolling panel): nothing is hit where it is not seen.
    bool HitTest(int32_t x, int32_t y) override;
    void Draw(CCDrawContext& ctx) override;
    CCFont* GetFont() override;

    // Value operations (all end in SetValue).
    virtual void Refresh(bool notify, bool redraw, bool onlyThis);
    virtual void SetValueForced(float v, bool notify, bool redraw, bool onlyThis);
    virtual void SetValueIfChanged(float v, bool notify, bool redraw = true, bool onlyThis = true);
    virtual void SetFloat(float f);
    virtual void LoadFromModel();
    virtual void OnDoubleClick(int32_t x, int32_t y);
    virtual float ValueToFloat(int32_t v) const;
    virtual bool OnMessage(CCMsg& msg);
    virtual bool OnMouse(CCMouseMsg& msg);
    virtual void OnDraw(CCDrawContext& ctx);
    // Writes the control's text, cut to fit and always terminated (empty by
    // default).
    virtual void GetText(char* buffer, size_t capacity);
    virtual void SetFromText(const char* text, bool asInteger);
    // Brings `v` into range (or wraps it), stores it, notifies and redraws;
    // see the class comment of each flag.
    virtual void SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force);
    virtual bool AlwaysNotify() { return false; }
    // A text control attached with AttachValueText shows `text` (nothing for
    // other controls).
    virtual void ShowValueText(std::string_view /*text*/, bool /*redraw*/) {}
    // A text control attached to `control` shows and edits its value.
    virtual void LinkValueControl(CControl* /*control*/) {}

    void SetValueDefault(float v, bool redraw, bool onlyThis)
    {
        SetValueIfChanged(v, autoNotify != 0, redraw, onlyThis);
    }
    // The initial look right after the control is added: no notification.
    void Sync() { SetValueIfChanged(static_cast<float>(value), false, false, false); }
    void SetFloatRaw(float f, bool notify, bool redraw, bool onlyThis);
    int32_t FloatToValue(float f) const;
    // The value is not brought into the new range.
    void SetRange(int32_t minimum, int32_t maximum);
    void SetGroupSelector(bool on, uint16_t mask);
    void SetAutoNotify(bool on) { autoNotify = on ? 1 : 0; }
    void SetWrap(bool on) { wrap = on ? 1 : 0; }
    // Attaches a text control that shows this control's parameter text.
    void AttachValueText(CControl* text);
    // The value text is drawn with a font made from an image strip.
    void SetValueFont(uint32_t stripId, int frameWidth);
    // A bitmap drawn over the whole control; 0 removes it.
    void SetOverlay(uint32_t bitmapId);
    // The object font becomes the cache's font for this description.
    void SetFontFrom(const CCFontSpec& description, const char* face = nullptr);
    int32_t GetValue() const { return value; }
    float GetFloat() const { return ValueToFloat(value); }

    // Fields, in the order of the control's data model.
    int32_t controlId = static_cast<int32_t>(kNoId);
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t range = 1;
    uint16_t selectorMask = 0;
    uint8_t isGroupSelector = 0;
    uint8_t rawFloat = 0;
    uint8_t changedUndrawn = 0;
    uint8_t hovered = 0;
    uint8_t drawnHovered = 0;
    uint8_t autoNotify = 0;
    uint8_t wrap = 0;
    uint8_t showValueText = 0;
    CCColour valueTextColour;
    CCRect valueTextRect;
    CControl* valueTextControl = nullptr;
    std::string valueTextBuffer;
    std::unique_ptr<CCBitmapFont> valueFont;
    CCBitmap* overlay = nullptr;
    // Children are seen and hit only inside this control (scrolling panels).
    uint8_t clipsChildren = 0;

    // The text of parameter `controlId`; false when there is no parameter
    // table or no such parameter.
    bool ParameterText(std::string& out);

protected:
    // A click completed inside a button: 1 (notified, not redrawn), then 0
    // silently (redrawn).
    void ReportClick();
    // A parameter's new value (513) taken by a button.
    bool TakeParamValue(const CCMsg& msg);

private:
    void ComputeRange();
};

// Copies `text` into `buffer` of `capacity` bytes, cut at a character
// boundary, always terminated.
void CopyText(std::string_view text, char* buffer, size_t capacity);

} // namespace toolkit
