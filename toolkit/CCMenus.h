#pragma once
#include "toolkit/CCButtons.h"
#include "toolkit/CCWindowServices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

// One entry of a menu selector; an entry with entries of its own is a
// sub-menu, and only entries without any can be chosen.
struct CCMenuEntry {
    std::string text;
    std::vector<CCMenuEntry> children;
};

// An on/off button whose press opens a pop-up menu of its text entries at
// the pointer. It then reports the chosen entry's index (514), or -1 when
// nothing was chosen; choosing the same entry again reports it again.
class CCButtonMenu : public CCOnOffButton {
public:
    static constexpr int32_t kNothingChosen = -1;

    CCButtonMenu(int32_t id, CCPoint topLeft, uint32_t stripId, int frameCount, std::vector<std::string> entries,
                 bool transparent = true, CCPageObject* listener = nullptr, uint16_t groupMask = 0);

    void SetEntries(std::vector<std::string> entries);
    const std::vector<std::string>& Entries() const { return m_entries; }

    bool OnMouse(CCMouseMsg& msg) override;

private:
    std::vector<std::string> m_entries;
};

// Shows its current entry (value = the entry's index among the entries that
// can be chosen) over an optional background. A press opens a pop-up menu of
// all entries with a check mark on the current one; choosing one sets the
// value to its index (514 when it changed). AlwaysNotify answers the
// control's own flag.
class CCMenuSelector : public CControl {
public:
    CCMenuSelector(int32_t id, const CCRect& rect, uint32_t backgroundId = 0, CCPageObject* listener = nullptr,
                   uint16_t groupMask = 0);

    void SetEntries(const std::vector<std::string>& entries);
    // Number of entries that can be chosen, and the text of one.
    int ChoiceCount() const { return static_cast<int>(m_choiceTexts.size()); }
    const std::string& ChoiceText(int index) const;
    void SetAlwaysNotify(bool on) { m_alwaysNotify = on; }

    bool AlwaysNotify() override { return m_alwaysNotify; }
    int GetCursor(int32_t, int32_t) override { return kCursorProgram; }
    void GetText(char* buffer, size_t capacity) override;
    bool OnMouse(CCMouseMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;

    // Space kept free at the left of the text (an arrow drawn in the
    // background, say) and at its right.
    int32_t textInsetLeft = 6;
    int32_t textInsetRight = 18;

protected:
    // Replaces the entries; leaves are numbered depth-first from 0.
    void SetEntryTree(const std::vector<CCMenuEntry>& entries);

private:
    std::vector<CCMenuItem> MenuItems(const std::vector<CCMenuEntry>& entries, int& next) const;

    std::vector<CCMenuEntry> m_entries;
    std::vector<std::string> m_choiceTexts;
    bool m_alwaysNotify = false;
};

// A menu selector whose entries may carry entries of their own, which are
// shown as sub-menus.
class CCMenuSelectorEx : public CCMenuSelector {
public:
    using CCMenuSelector::CCMenuSelector;

    void SetEntries(const std::vector<CCMenuEntry>& entries) { SetEntryTree(entries); }
};

} // namespace toolkit
