#pragma once
#include "toolkit/CControl.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

// A list of text entries, one per row of `rowHeight` pixels, over an
// optional fill or background. A click on an entry selects it (value = its
// index, 514 when it changed; -1 = none selected); the wheel scrolls by one
// row per notch (away from the user: up), and a selection made from code
// is scrolled into view.
class CCListBox : public CControl {
public:
    static constexpr int32_t kNone = -1;
    static constexpr int32_t kWheelNotch = 120;

    CCListBox(int32_t id, const CCRect& rect, uint32_t backgroundId = 0, CCPageObject* listener = nullptr,
              uint16_t groupMask = 0);

    // Replaces the entries; the selection and the scroll position start over.
    void SetEntries(std::vector<std::string> entries);
    const std::vector<std::string>& Entries() const { return m_entries; }
    int32_t FirstVisible() const { return m_first; }
    int32_t VisibleRows() const;
    // The entry under a window point, or -1.
    int32_t EntryAt(int32_t x, int32_t y) const;
    void ScrollTo(int32_t first);

    int GetCursor(int32_t, int32_t) override { return 0; }
    void GetText(char* buffer, size_t capacity) override;
    bool OnMouse(CCMouseMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;
    void SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force) override;

    int16_t rowHeight = 16;
    int32_t textInset = 4;
    std::optional<CCColour> fill;
    CCColour selectionColour{60, 120, 200, 255};
    CCFont* selectedFont = nullptr; // the selected entry's text; null: the font

private:
    std::vector<std::string> m_entries;
    int32_t m_first = 0;
    int32_t m_wheel = 0;
};

} // namespace toolkit
