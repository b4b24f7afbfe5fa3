#pragma once
#include "toolkit/CCGeometry.h"
#include "toolkit/CCWindowServices.h"

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit {

class CCPageManager;
struct CCMouseMsg;

// The services a page manager offers its objects: timers on its window,
// cursors, pointer hiding for drags, message boxes, pop-up menus and the
// edit box. Without a window every call does nothing and boxes answer false.
class CCPageServices {
public:
    explicit CCPageServices(CCPageManager& manager) : m_manager(manager) {}

    void StartTimer(uint32_t id, uint32_t ms);
    void StopTimer(uint32_t id);

    // 0 arrow, 304 left-right, 305 up-down, 306 hand, other: program cursor.
    void UseCursor(int id);
    // Remembers the position and hides the pointer (drags).
    void HideCursorAt(int32_t x, int32_t y);
    // Puts the pointer at a client position and shows it.
    void ShowCursorAt(int32_t x, int32_t y);
    void RevealCursor();
    // Pointer position of a mouse message minus the remembered one.
    CCPoint DragDelta(const CCMouseMsg& msg) const;
    CCPoint CursorPosition() const;

    // "<name> Warning", OK and Cancel: true when OK was pressed.
    bool Warning(const std::string& text);
    // Titled with the program's name, Yes and No: true for Yes.
    bool Ask(const std::string& text);
    void Error(const std::string& text);
    void Info(const std::string& text);

    int PopupMenu(const std::vector<CCMenuItem>& items, CCPoint client);
    void OpenEditBox(const CCEditBoxPlacement& placement, CCEditBoxClient* client);
    void CloseEditBox();
    bool EditBoxText(std::string& out) const;

private:
    CCWindowServices* Window() const;

    CCPageManager& m_manager;
    CCPoint m_hiddenAt;
};

} // namespace toolkit
