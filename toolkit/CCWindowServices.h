#pragma once
#include "toolkit/CCGeometry.h"
#include "toolkit/CCVectorPainter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

// Cursor ids understood by every window.
constexpr int kCursorArrow = 0;
constexpr int kCursorProgram = 300; // the program's own pointer picture
constexpr int kCursorResizeLeftRight = 304;
constexpr int kCursorResizeUpDown = 305;
constexpr int kCursorHand = 306;

enum class CCMessageBoxKind {
    Warning,  // OK and Cancel
    Question, // Yes and No
    Error,    // OK
    Info,     // OK
};

// One entry of a pop-up menu; `children` makes it a sub-menu. `id` is what
// choosing it answers.
struct CCMenuItem {
    std::string text;
    int id = 0;
    bool checked = false;
    bool enabled = true;
    bool separator = false;
    std::vector<CCMenuItem> children;
};

// A one-line editor placed over a field.
struct CCEditBoxPlacement {
    CCRect rect;           // client coordinates, logical
    std::string text;      // shown selected in full
    int maxLength = 255;   // characters accepted
    bool password = false; // input masked
    int alignment = 0;     // 0 left, 1 right, 2 centred
    CCTextStyle style{"Arial", 10, false, false};
};

enum class CCEditBoxEnd { Enter, Escape, FocusLost };

// Told how an open edit box ended; the box is still open during the call,
// and stays open until CloseEditBox.
class CCEditBoxClient {
public:
    virtual ~CCEditBoxClient() = default;
    virtual void OnEditBoxEnd(CCEditBoxEnd how, const std::string& text) = 0;
};

// What a platform window offers the page manager. All calls come from the
// window thread. Timers with an id below 4097 fire once.
class CCWindowServices {
public:
    virtual ~CCWindowServices() = default;

    // Copies a rectangle (logical) of the back buffer to the screen.
    virtual void Present(const CCRect& rect) = 0;

    // Window timers; each delivers message 518 with its id to the manager.
    virtual void StartTimer(uint32_t id, uint32_t ms) = 0;
    virtual void StopTimer(uint32_t id) = 0;
    // One pending call of the manager's RunFadeStep after `ms`; a new
    // request replaces the pending one.
    virtual void ScheduleFadeStep(uint32_t ms) = 0;
    virtual void CancelFadeStep() = 0;

    virtual void SetCursor(int id) = 0;
    virtual void HidePointer() = 0;
    virtual void ShowPointer() = 0;
    virtual void MovePointer(CCPoint client) = 0;
    virtual CCPoint PointerPosition() const = 0; // client coordinates

    // A modal box; answers true for OK or Yes.
    virtual bool ShowMessageBox(CCMessageBoxKind kind, const std::string& title, const std::string& text) = 0;
    // A pop-up menu at a client position; answers the chosen item's id, or
    // -1 when nothing was chosen.
    virtual int PopupMenu(const std::vector<CCMenuItem>& items, CCPoint client) = 0;

    virtual void OpenEditBox(const CCEditBoxPlacement& placement, CCEditBoxClient* client) = 0;
    virtual void CloseEditBox() = 0;
    // What the open edit box holds; false when none is open or the window
    // cannot tell.
    virtual bool EditBoxText(std::string& /*out*/) const { return false; }
};

} // namespace toolkit
