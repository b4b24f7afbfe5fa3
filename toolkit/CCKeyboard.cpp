/*
 * Keyboard navigation for a page manager. FocusOrder walks the shown tree, or only the modal
 * panel, collecting the controls TakesKeyboardFocus accepts, sorted into reading order;
 * MoveKeyboardFocus cycles manager.keyFocus through them. TakesKeyboardFocus asks a control, by a
 * press query at its centre, whether it would claim a click there. ClickAtCentre sends the same
 * query through the manager, then a real press and release. HandleKeyboardKey maps Space, Return,
 * Escape and the arrows onto these; the arrows move only between a table's tick boxes.
 */
#include "toolkit/CCKeyboard.h"

#include "toolkit/CCButtons.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCScrolling.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCTextCtrl.h"

#include <algorithm>

namespace toolkit {

namespace {

CCPoint centreOf(const CCPageObject& object)
{
    return {(object.rect.left + object.rect.right) / 2, (object.rect.top + object.rect.bottom) / 2};
}

// Shown and enabled, and so is every ancestor: a disabled panel or table
// row lets no press through to what it holds.
bool usableWithAncestors(const CCPageObject* object)
{
    // Walks up to the root: any hidden or disabled ancestor refuses the object.
    for (const CCPageObject* o = object; o; o = o->parent)
        if (!o->IsShownAndVisible() || !o->enabled)
            return false;
    return true;
}

void collect(CCPageObject* object, std::vector<CCPageObject*>& out)
{
    for (CCPageObject* c = object->firstChild; c; c = c->nextSibling) {
        // A hidden object's whole subtree is skipped; a shown object that takes no focus, such as
        // a panel, is still searched for children.
        if (!c->IsShownAndVisible())
            continue;
        if (TakesKeyboardFocus(c))
            out.push_back(c);
        collect(c, out);
    }
}

// Lines from top to bottom, each left to right.
void sortInReadingOrder(std::vector<CCPageObject*>& objects)
{
    // Sorting by top first makes each line's first control the topmost of those left.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const CCPageObject* a, const CCPageObject* b) { return a->rect.top < b->rect.top; });
    for (size_t lineStart = 0; lineStart < objects.size();) {
        const int32_t lineBottom = objects[lineStart]->rect.bottom;
        size_t lineEnd = lineStart + 1;
        // A control joins the line when its top lies above the bottom of the line's first control:
        // with a first control spanning 10 to 30, one with top 25 joins and one with top 30 starts
        // the next line.
        while (lineEnd < objects.size() && objects[lineEnd]->rect.top < lineBottom)
            ++lineEnd;
        // The stable sort keeps controls with equal left edges in their top order.
        std::stable_sort(objects.begin() + static_cast<std::ptrdiff_t>(lineStart),
                         objects.begin() + static_cast<std::ptrdiff_t>(lineEnd),
                         [](const CCPageObject* a, const CCPageObject* b) { return a->rect.left < b->rect.left; });
        lineStart = lineEnd;
    }
}

bool isEditableField(CCPageObject* object)
{
    auto* field = dynamic_cast<CCTextCtrl*>(object);
    return field && field->editable;
}

// The tick boxes of the table that holds `box`, top to bottom; empty when
// `box` is not a table row's tick box.
std::vector<CCOnOffButton*> tableTickBoxes(CCPageObject* box, CCScrollingTable*& table)
{
    std::vector<CCOnOffButton*> boxes;
    auto* row = box ? dynamic_cast<CCTableRowContainer*>(box->parent) : nullptr;
    table = row ? dynamic_cast<CCScrollingTable*>(row->parent) : nullptr;
    // A non-null table implies a non-null row, since the table is the row's parent; the box must
    // be the row's own tick box, not another control in it.
    if (!table || row->TickBox() != box)
        return boxes;
    std::vector<CCTableRowContainer*> rows;
    for (CCPageObject* c = table->firstChild; c; c = c->nextSibling)
        if (auto* r = dynamic_cast<CCTableRowContainer*>(c))
            rows.push_back(r);
    // Rows are sorted by their top on screen, since child order need not match display order.
    std::stable_sort(rows.begin(), rows.end(), [](const CCTableRowContainer* a, const CCTableRowContainer* b) {
        return a->rect.top < b->rect.top;
    });
    for (CCTableRowContainer* r : rows)
        if (CCOnOffButton* tick = r->TickBox(); tick && tick->enabled && r->enabled && tick->IsShownAndVisible())
            boxes.push_back(tick);
    return boxes;
}

// Scrolls the table until `box` can be seen (and so clicked).
void scrollIntoView(CCScrollingTable& table, CCOnOffButton& box)
{
    // Scrolls one row per step until the box takes the focus; it stops after RowCount steps or
    // when the offset stops changing at the end of the scroll range, so it cannot loop forever.
    for (int step = 0; step < table.RowCount() && !TakesKeyboardFocus(&box); ++step) {
        const bool above = box.rect.top < table.rect.top;
        const CCPoint before = table.ScrollOffset();
        table.ScrollBy(0, above ? table.rowHeight : -table.rowHeight);
        if (table.ScrollOffset().y == before.y)
            break;
    }
}

bool moveInTable(CCPageManager& manager, bool forward)
{
    CCScrollingTable* table = nullptr;
    const std::vector<CCOnOffButton*> boxes = tableTickBoxes(manager.keyFocus, table);
    // When the focus is not a table's tick box the list is empty, and answering false leaves the
    // arrow key to the page.
    auto at = std::find(boxes.begin(), boxes.end(), manager.keyFocus);
    if (at == boxes.end())
        return false;
    if (forward ? at + 1 != boxes.end() : at != boxes.begin()) {
        CCOnOffButton* next = forward ? *(at + 1) : *(at - 1);
        scrollIntoView(*table, *next);
        SetKeyboardFocus(manager, next);
    }
    return true; // at either end the focus stays
}

} // namespace

bool IsKeyboardControl(const CCPageObject* object)
{
    // Panels and scrollers may claim presses for themselves, but they are never keyboard targets.
    return object && !dynamic_cast<const CCPanel*>(object) && !dynamic_cast<const CCScroller*>(object);
}

bool TakesKeyboardFocus(CCPageObject* object)
{
    if (!IsKeyboardControl(object) || !usableWithAncestors(object))
        return false;
    const CCPoint c = centreOf(*object);
    // A query the object passes on to a child, which then names itself as sender, does not count
    // for the object.
    CCMouseMsg query(kMsgPressQuery, c.x, c.y);
    return object->HandleMouse(query) && query.sender == object;
}

std::vector<CCPageObject*> FocusOrder(CCPageManager& manager)
{
    std::vector<CCPageObject*> order;
    // While a modal panel is open, only its controls are collected.
    if (manager.modal)
        collect(manager.modal, order);
    else
        collect(&manager, order);
    sortInReadingOrder(order);
    return order;
}

void SetKeyboardFocus(CCPageManager& manager, CCPageObject* object)
{
    manager.keyFocus = object;
}

CCPageObject* MoveKeyboardFocus(CCPageManager& manager, bool forward)
{
    const std::vector<CCPageObject*> order = FocusOrder(manager);
    if (order.empty()) {
        SetKeyboardFocus(manager, nullptr);
        return nullptr;
    }
    auto at = std::find(order.begin(), order.end(), manager.keyFocus);
    CCPageObject* next = nullptr;
    // With no focus, or a focus no longer in the order, forward starts at the first control and
    // backward at the last.
    if (at == order.end())
        next = forward ? order.front() : order.back();
    else if (forward)
        next = at + 1 == order.end() ? order.front() : *(at + 1);
    else
        next = at == order.begin() ? order.back() : *(at - 1);
    SetKeyboardFocus(manager, next);
    // A field reached by the keyboard is edited at once, as after a click:
    // typing then goes into it.
    if (isEditableField(next))
        ClickAtCentre(manager, next);
    // The focus is read back from the manager, since the click above passes through Dispatch and
    // may leave another focus.
    return manager.keyFocus;
}

bool ClickAtCentre(CCPageManager& manager, CCPageObject* object)
{
    if (!object)
        return false;
    const CCPoint c = centreOf(*object);
    CCMouseMsg query(kMsgPressQuery, c.x, c.y);
    // Nothing is pressed when the manager does not handle the query or no object claims it.
    if (!manager.Dispatch(query) || !query.sender)
        return false;
    // The press must reach `object`: it claimed it, or the modal panel that
    // holds it did (a panel of close mode 1 or 2 claims every press).
    if (query.sender != object && !object->IsInSubtreeOf(query.sender))
        return false;
    CCMouseMsg down(kMsgLeftDown, c.x, c.y);
    manager.Dispatch(down);
    CCMouseMsg up(kMsgLeftUp, c.x, c.y);
    manager.Dispatch(up);
    return true;
}

bool HandleKeyboardKey(CCPageManager& manager, int32_t key)
{
    switch (key) {
    case kKeySpace:
    case kKeyReturn:
        // A focus that has since become hidden or disabled is not pressed, and the key is left to
        // the page.
        if (!manager.keyFocus || !TakesKeyboardFocus(manager.keyFocus))
            return false;
        ClickAtCentre(manager, manager.keyFocus);
        return true;
    case kKeyEscape:
        if (!manager.modal)
            return false;
        if (auto* panel = dynamic_cast<CCModalPanel*>(manager.modal);
            panel && panel->cancelControl && TakesKeyboardFocus(panel->cancelControl))
            ClickAtCentre(manager, panel->cancelControl);
        else
            manager.ShowModal(nullptr);
        return true;
    case kKeyUp:
    case kKeyLeft:
        // Answers false unless the focus is a table's tick box.
        return moveInTable(manager, false);
    case kKeyDown:
    case kKeyRight:
        return moveInTable(manager, true);
    default:
        return false;
    }
}

} // namespace toolkit
