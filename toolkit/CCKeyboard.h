#pragma once
// Keyboard use of a page: which controls the keyboard reaches, the order Tab
// visits them in, and the keys that act on the focused one. The focus is the
// manager's keyFocus slot; the window draws the ring around it.
#include <cstdint>
#include <vector>

namespace toolkit {

class CCPageManager;
class CCPageObject;

// The virtual key codes the window's key messages carry.
constexpr int32_t kKeyTab = 9;
constexpr int32_t kKeyReturn = 13;
constexpr int32_t kKeyEscape = 27;
constexpr int32_t kKeySpace = 32;
constexpr int32_t kKeyLeft = 37;
constexpr int32_t kKeyUp = 38;
constexpr int32_t kKeyRight = 39;
constexpr int32_t kKeyDown = 40;

// A control the keyboard reaches: enabled and shown with all its ancestors
// (a disabled panel or table row passes no press on), and one that claims a
// press at its own centre (buttons, tick boxes, editable fields; not labels,
// pictures or panels).
bool TakesKeyboardFocus(CCPageObject* object);
// Whether a control that claimed a press is one the keyboard can hold (not a
// panel or a scroller); sends nothing.
bool IsKeyboardControl(const CCPageObject* object);

// The controls Tab visits, in reading order: lines from top to bottom (a
// control whose top lies above the bottom of a line's first control is on
// that line), each line left to right. Only inside the modal panel while
// one is open.
std::vector<CCPageObject*> FocusOrder(CCPageManager& manager);

// Moves the focus to the next (or previous) control of FocusOrder, around
// the end; answers the new focus (none when nothing takes the focus).
CCPageObject* MoveKeyboardFocus(CCPageManager& manager, bool forward);

// Gives `object` the keyboard focus (none clears it).
void SetKeyboardFocus(CCPageManager& manager, CCPageObject* object);

// Presses `object` exactly as a click at its centre does: the press query,
// then press and release through the manager. False, and nothing sent but
// the query, when something else would take that click.
bool ClickAtCentre(CCPageManager& manager, CCPageObject* object);

// One key pressed while no edit box is open: Space and Return press the
// focused control, Escape cancels the modal panel (its cancel control's
// press, else the close a click outside causes), the arrow keys move between
// the tick boxes of the focused one's table. Answers whether the key was
// used; other keys are left to the page.
bool HandleKeyboardKey(CCPageManager& manager, int32_t key);

} // namespace toolkit
