#pragma once
#include "toolkit/CControl.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

// A one-line label over an optional background. It takes no input.
class CCStaticTextCtrl : public CControl {
public:
    // `font` null keeps the default font.
    CCStaticTextCtrl(int32_t id, const CCRect& rect, CCFont* font = nullptr, uint32_t backgroundId = 0,
                     CCPageObject* listener = nullptr, uint16_t groupMask = 0);

    // Null or empty empties the label.
    void SetText(const char* text);
    void SetText(std::string_view text);
    const std::string& Text() const { return m_text; }

    void GetText(char* buffer, size_t capacity) override;
    bool HitTest(int32_t, int32_t) override { return false; }
    void OnDraw(CCDrawContext& ctx) override;
    void ShowValueText(std::string_view text, bool redraw) override;

private:
    std::string m_text;
};

// Lines of text, one per band of lineHeight pixels, not wrapped. It takes no
// input.
class CCMultiLineTextCtrl : public CControl {
public:
    CCMultiLineTextCtrl(int32_t id, const CCRect& rect, CCPageObject* listener = nullptr, uint16_t groupMask = 0);

    // Replaces all lines.
    void SetLines(const char* const* texts, int count);
    void SetLines(const std::vector<std::string>& lines);
    const std::vector<std::string>& Lines() const { return m_lines; }

    bool HitTest(int32_t, int32_t) override { return false; }
    void OnDraw(CCDrawContext& ctx) override;

    int16_t lineHeight = 16;

private:
    std::vector<std::string> m_lines;
};

} // namespace toolkit
