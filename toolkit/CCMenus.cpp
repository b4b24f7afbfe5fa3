/*
 * Two pop-up menu controls that hand their items to the page services' PopupMenu at the press
 * point and turn the returned id into a control value. CCButtonMenu numbers a flat list of texts
 * by position and reports each pick, with a dismissed menu reported as -1. CCMenuSelector stores a
 * tree of entries and flattens its leaves depth-first into choice texts when the entries are set.
 * On each press it rebuilds the menu items with the same numbering, so a returned id is directly
 * an index into those texts. Both need the object to sit under a page manager for services.
 */
#include "toolkit/CCMenus.h"

#include "toolkit/CCDrawContext.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPageServices.h"

#include <algorithm>

namespace toolkit {

namespace {

// Puts what the press changed on the screen before a pop-up menu takes
// over the window's input.
void ShowPressedNow(CCPageObject& object)
{
    // Without a manager the pressed look is simply not flushed before the menu opens.
    if (CCPageManager* manager = object.GetManager())
        manager->FlushDirty();
}

int32_t LastIndex(size_t count)
{
    // The highest index for a count: 3 gives 2, and an empty list gives -1.
    return static_cast<int32_t>(count) - 1;
}

} // namespace

// ---- button menu -----------------------------------------------------------

CCButtonMenu::CCButtonMenu(int32_t id, CCPoint topLeft, uint32_t stripId, int frameCount,
                           std::vector<std::string> entries, bool transparent, CCPageObject* l, uint16_t mask)
    : CCOnOffButton(id, topLeft, stripId, frameCount, kModeClick, 0, transparent, l, mask)
{
    // Going through SetEntries makes the value range match the entries from the start.
    SetEntries(std::move(entries));
}

void CCButtonMenu::SetEntries(std::vector<std::string> entries)
{
    m_entries = std::move(entries);
    // The range runs from -1 (nothing chosen) to the last index; with no entries it is -1..-1.
    SetRange(kNothingChosen, LastIndex(m_entries.size()));
}

bool CCButtonMenu::OnMouse(CCMouseMsg& msg)
{
    // Only a left press opens the menu; every other message keeps the on/off button's own
    // handling.
    if (msg.type != kMsgLeftDown)
        return CCOnOffButton::OnMouse(msg);
    if (!enabled || !IsShownAndVisible() || !HitTest(msg.x, msg.y))
        return false;
    // The pressed look is drawn and flushed before PopupMenu, whose menu holds the input until it
    // closes.
    pressed = 1;
    hover = 0;
    Invalidate(true);
    ShowPressedNow(*this);
    std::vector<CCMenuItem> items;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        CCMenuItem item;
        item.text = m_entries[i];
        // Item ids are positions in m_entries, so a returned id is the index to report.
        item.id = static_cast<int>(i);
        items.push_back(std::move(item));
    }
    CCPageServices* services = GetServices();
    int chosen = services ? services->PopupMenu(items, {msg.x, msg.y}) : kNothingChosen;
    // Anything outside 0..size-1, such as the answer for a dismissed menu, becomes kNothingChosen.
    if (chosen < 0 || chosen >= static_cast<int>(m_entries.size()))
        chosen = kNothingChosen;
    pressed = 0;
    // Set forced, so choosing the same entry twice still reports it.
    SetValueForced(static_cast<float>(chosen), true, true, true);
    return true;
}

// ---- menu selector ---------------------------------------------------------

CCMenuSelector::CCMenuSelector(int32_t id, const CCRect& r, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CControl(id, r, 0, 0, 0, l, mask)
{
    LoadBackground(backgroundId);
}

void CCMenuSelector::SetEntries(const std::vector<std::string>& entries)
{
    std::vector<CCMenuEntry> tree;
    for (const std::string& text : entries)
        tree.push_back({text, {}});
    SetEntryTree(tree);
}

void CCMenuSelector::SetEntryTree(const std::vector<CCMenuEntry>& entries)
{
    // The tree is copied first, so the pointers stacked below point into m_entries and stay valid
    // during the walk.
    m_entries = entries;
    m_choiceTexts.clear();
    // Depth-first: the leaves in the order the menu shows them.
    std::vector<const CCMenuEntry*> pending;
    // Roots are pushed in reverse so the first pops first; for [A{B,C}, D] the leaves come out B,
    // C, D as indices 0, 1, 2, the numbering MenuItems also gives.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it)
        pending.push_back(&*it);
    while (!pending.empty()) {
        const CCMenuEntry* e = pending.back();
        pending.pop_back();
        if (e->children.empty())
            m_choiceTexts.push_back(e->text);
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
            pending.push_back(&*it);
    }
    // With no leaves the range stays 0..0 rather than 0..-1; a value above the new last index is
    // pulled back to it.
    SetRange(0, std::max(0, LastIndex(m_choiceTexts.size())));
    if (value > maximum)
        value = maximum;
    Invalidate(true);
}

const std::string& CCMenuSelector::ChoiceText(int index) const
{
    // Out-of-range indices get a reference to this static text, which outlives every call.
    static const std::string none;
    return index >= 0 && index < ChoiceCount() ? m_choiceTexts[static_cast<size_t>(index)] : none;
}

std::vector<CCMenuItem> CCMenuSelector::MenuItems(const std::vector<CCMenuEntry>& entries, int& next) const
{
    std::vector<CCMenuItem> items;
    for (const CCMenuEntry& e : entries) {
        CCMenuItem item;
        item.text = e.text;
        if (e.children.empty()) {
            // next is shared through the recursion, so leaves are counted in the same depth-first
            // order as m_choiceTexts.
            item.id = next++;
            item.checked = item.id == value;
        } else {
            // Sub-menu headers get -1, an id that OnMouse ignores if it comes back.
            item.id = -1;
            item.children = MenuItems(e.children, next);
        }
        items.push_back(std::move(item));
    }
    return items;
}

void CCMenuSelector::GetText(char* buffer, size_t capacity)
{
    CopyText(ChoiceText(value), buffer, capacity);
}

bool CCMenuSelector::OnMouse(CCMouseMsg& msg)
{
    if (msg.type != kMsgLeftDown || !enabled || !IsShownAndVisible() || !HitTest(msg.x, msg.y))
        return false;
    // With no choices the press is still claimed but no menu opens.
    if (m_choiceTexts.empty())
        return true;
    int next = 0;
    // Items are rebuilt on each press so the check mark follows the current value.
    const std::vector<CCMenuItem> items = MenuItems(m_entries, next);
    CCPageServices* services = GetServices();
    const int chosen = services ? services->PopupMenu(items, {msg.x, msg.y}) : -1;
    if (chosen >= 0 && chosen < ChoiceCount())
        SetValueIfChanged(static_cast<float>(chosen), true);
    return true;
}

void CCMenuSelector::OnDraw(CCDrawContext& ctx)
{
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
    // The text is fitted between the insets so it stays clear of what the background draws at
    // either side.
    if (CCFont* f = GetFont())
        f->DrawText(ctx, ChoiceText(value),
                    {rect.left + textInsetLeft, rect.top, rect.right - textInsetRight, rect.bottom}, alignment);
}

} // namespace toolkit
