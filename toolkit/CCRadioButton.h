#pragma once
#include "toolkit/CControl.h"

#include <cstdint>

namespace toolkit {

// A group of choices: its children (on/off controls of value 0..1) are the
// choices, numbered in the order they were added. When a child reports a
// change (514), every other child is sent a parameter value (513) of the
// opposite value, and a child that reports 1 makes its number the group's
// value, which the group then reports as its own 514. Setting the group's
// value from code turns that child on and the others off, silently.
//
// A child that reports 0 (a toggle clicked while on) leaves a pair flipped
// to the other choice; in a group of one or of more than two it is turned
// back on, so the group never ends with no choice or with several.
//
// The group draws its background bitmap whole at its top-left.
class CCRadioButton : public CControl {
public:
    CCRadioButton(int32_t id, const CCRect& rect, uint32_t backgroundId = 0, CCPageObject* listener = nullptr,
                  uint16_t groupMask = 0);

    // The choices: the children that are controls.
    int ChoiceCount() const;
    CControl* Choice(int index) const;

    // The group takes no presses itself: they belong to its choices.
    bool HandleMouse(CCMouseMsg&) override { return false; }
    void OnChildAdded(CCPageObject* child) override;
    bool OnMessage(CCMsg& msg) override;
    void OnDraw(CCDrawContext& ctx) override;
    void SetValue(float v, bool notify, bool redraw, bool onlyThis, bool force) override;

private:
    int IndexOf(const CCPageObject* child) const;
    // Sends `child` a 513 with `on`; it takes it without reporting.
    static void Tell(CControl* child, bool on, bool redraw);
    void ShowChoice(int index, bool redraw);
};

// A group that makes its own choices: `count` two-frame buttons of one strip
// (frame 0 chosen, frame 1 not), the first at the group's top-left and each
// next one `step` further on, in set mode (a click chooses, a second click
// on the chosen one changes nothing).
class CCSimpleRadioButton : public CCRadioButton {
public:
    CCSimpleRadioButton(int32_t id, CCPoint topLeft, uint32_t stripId, int count, CCPoint step, int32_t initial = 0,
                        CCPageObject* listener = nullptr, uint16_t groupMask = 0);
};

} // namespace toolkit
