/*
 * Keeps a group of on/off children to exactly one chosen member. The choices are the children that
 * are controls, counted in sibling order; non-control children are skipped, so every index used
 * here means the same choice. A child's report arrives in OnMessage, which corrects the other
 * children with Tell and then sets the group's value through the base class. SetValue and
 * OnChildAdded go the other way, pushing the group's value down to the children through
 * ShowChoice.
 */
#include "toolkit/CCRadioButton.h"

#include "toolkit/CCBitmapCache.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCImageStrip.h"
#include "toolkit/CCToolkit.h"

#include <algorithm>

namespace toolkit {

namespace {

constexpr int kChoiceFrames = 2;

// Children are controls when they derive from CControl.
CControl* AsControl(CCPageObject* object)
{
    // A failed cast yields null, which is how the loops below skip non-control children.
    return dynamic_cast<CControl*>(object);
}

} // namespace

CCRadioButton::CCRadioButton(int32_t id, const CCRect& r, uint32_t backgroundId, CCPageObject* l, uint16_t mask)
    : CControl(id, r, 0, 0, 0, l, mask)
{
    LoadBackground(backgroundId);
}

int CCRadioButton::ChoiceCount() const
{
    int n = 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (AsControl(c))
            ++n;
    return n;
}

CControl* CCRadioButton::Choice(int index) const
{
    int n = 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (CControl* control = AsControl(c)) {
            if (n == index)
                return control;
            ++n;
        }
    return nullptr;
}

int CCRadioButton::IndexOf(const CCPageObject* child) const
{
    int n = 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (AsControl(c)) {
            if (c == child)
                return n;
            ++n;
        }
    return -1;
}

void CCRadioButton::OnChildAdded(CCPageObject*)
{
    // The value ranges over the choices; a new choice shows the group's.
    SetRange(0, std::max(0, ChoiceCount() - 1));
    // The whole group is re-sent on/off, not just the new child, so the newcomer is on only if its
    // index equals the current value.
    ShowChoice(value, false);
}

void CCRadioButton::Tell(CControl* child, bool on, bool redraw)
{
    CCMsg msg(kMsgParamValue, child->controlId, on ? 1 : 0);
    msg.value = on ? 1.0f : 0.0f;
    msg.redraw = redraw ? 1 : 0;
    msg.onlyThis = 1;
    // Delivered directly to the child rather than routed, so the child changes state without
    // reporting back.
    child->HandleMessage(msg);
}

void CCRadioButton::ShowChoice(int index, bool redraw)
{
    int n = 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (CControl* control = AsControl(c))
            Tell(control, n++ == index, redraw);
}

bool CCRadioButton::OnMessage(CCMsg& msg)
{
    if (msg.type != kMsgValueChanged)
        return false;
    const int index = IndexOf(msg.sender);
    if (index < 0)
        return false; // not one of ours: let it travel on
    const bool on = msg.param2 != 0;
    const int count = ChoiceCount();
    // Only a pair may answer a switch-off by flipping to the other choice; otherwise the sender is
    // put back on and the group value is not touched.
    if (!on && count != 2) {
        Tell(static_cast<CControl*>(msg.sender), true, true);
        return true;
    }
    int n = 0;
    for (CCPageObject* c = firstChild; c; c = c->nextSibling)
        if (CControl* control = AsControl(c))
            if (n++ != index)
                Tell(control, !on, true);
    // Example in a pair: child 1 reports 0, child 0 was told 1 above, so the chosen value is 0.
    const int chosen = on ? index : (index == 0 ? 1 : 0);
    // The base SetValue is called directly, skipping this class's override, since the children
    // were already set in the loop above; the group then reports its new value.
    CControl::SetValue(static_cast<float>(chosen), true, true, false, false);
    return true;
}

void CCRadioButton::SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force)
{
    CControl::SetValue(v, notify, redraw, onlyThis, force);
    // Uses the value as the base call left it, so the choices follow what was actually stored.
    ShowChoice(value, redraw);
}

void CCRadioButton::OnDraw(CCDrawContext& ctx)
{
    if (background)
        ctx.DrawBitmap(background, {rect.left, rect.top});
}

// ---- simple radio button ---------------------------------------------------

CCSimpleRadioButton::CCSimpleRadioButton(int32_t id, CCPoint topLeft, uint32_t stripId, int count, CCPoint step,
                                         int32_t initial, CCPageObject* l, uint16_t mask)
    : CCRadioButton(id, {topLeft.x, topLeft.y, topLeft.x, topLeft.y}, 0, l, mask)
{
    // Set before the choices are added, so that ShowChoice, when it runs for new choices, turns
    // the initial one on.
    value = initial;
    // Starting from an empty rect at the origin makes the extent always include (0,0).
    CCRect extent{0, 0, 0, 0};
    for (int i = 0; i < count; ++i) {
        // Positions are relative to the group. For example, step (20,0) puts choices at x 0, 20
        // and 40.
        auto* choice = new CCOnOffButton(id, {step.x * i, step.y * i}, stripId, kChoiceFrames, kModeSet);
        extent = extent.United(choice->rect);
        AddChild(choice);
    }
    // The group covers its choices (children added before the group itself
    // is added are still relative to it).
    rect = {topLeft.x, topLeft.y, topLeft.x + extent.right, topLeft.y + extent.bottom};
}

} // namespace toolkit
