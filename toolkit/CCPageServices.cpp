/*
 * Forwards each page service to the window services that the manager's Window() returns, looked up
 * afresh on every call. When there is no window, the void calls do nothing, Warning, Ask and
 * EditBoxText answer false, PopupMenu answers -1 and CursorPosition answers a default point.
 * HideCursorAt and DragDelta share m_hiddenAt, so a drag must call HideCursorAt first and then
 * measure each mouse message against that stored point.
 */
#include "toolkit/CCPageServices.h"

#include "toolkit/CCMsg.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

namespace toolkit {

CCWindowServices* CCPageServices::Window() const
{
    return m_manager.Window();
}

void CCPageServices::StartTimer(uint32_t id, uint32_t ms)
{
    if (CCWindowServices* w = Window())
        w->StartTimer(id, ms);
}

void CCPageServices::StopTimer(uint32_t id)
{
    if (CCWindowServices* w = Window())
        w->StopTimer(id);
}

void CCPageServices::UseCursor(int id)
{
    if (CCWindowServices* w = Window())
        w->SetCursor(id);
}

void CCPageServices::HideCursorAt(int32_t x, int32_t y)
{
    // The point is stored before the window check, so DragDelta has an origin even when no window
    // exists.
    m_hiddenAt = {x, y};
    if (CCWindowServices* w = Window())
        w->HidePointer();
}

void CCPageServices::ShowCursorAt(int32_t x, int32_t y)
{
    if (CCWindowServices* w = Window()) {
        // The pointer is moved before it is shown, so it reappears at the new spot and not where
        // it was hidden.
        w->MovePointer({x, y});
        w->ShowPointer();
    }
}

void CCPageServices::RevealCursor()
{
    if (CCWindowServices* w = Window())
        w->ShowPointer();
}

CCPoint CCPageServices::DragDelta(const CCMouseMsg& msg) const
{
    // Needs no window. For example, hidden at (100, 50) with a message at (104, 47) gives (4, -3).
    return {msg.x - m_hiddenAt.x, msg.y - m_hiddenAt.y};
}

CCPoint CCPageServices::CursorPosition() const
{
    CCWindowServices* w = Window();
    return w ? w->PointerPosition() : CCPoint{};
}

bool CCPageServices::Warning(const std::string& text)
{
    CCWindowServices* w = Window();
    // The && short-circuits, so without a window no box is shown and the answer is false. The
    // title is ToolkitText(0) with " Warning" appended.
    return w && w->ShowMessageBox(CCMessageBoxKind::Warning, ToolkitText(0) + " Warning", text);
}

bool CCPageServices::Ask(const std::string& text)
{
    CCWindowServices* w = Window();
    return w && w->ShowMessageBox(CCMessageBoxKind::Question, ToolkitText(0), text);
}

void CCPageServices::Error(const std::string& text)
{
    if (CCWindowServices* w = Window())
        w->ShowMessageBox(CCMessageBoxKind::Error, ToolkitText(0) + " Error", text);
}

void CCPageServices::Info(const std::string& text)
{
    if (CCWindowServices* w = Window())
        w->ShowMessageBox(CCMessageBoxKind::Info, ToolkitText(0) + " Info", text);
}

int CCPageServices::PopupMenu(const std::vector<CCMenuItem>& items, CCPoint client)
{
    CCWindowServices* w = Window();
    // Without a window the answer is -1, and no menu is shown.
    return w ? w->PopupMenu(items, client) : -1;
}

void CCPageServices::OpenEditBox(const CCEditBoxPlacement& placement, CCEditBoxClient* client)
{
    if (CCWindowServices* w = Window())
        w->OpenEditBox(placement, client);
}

void CCPageServices::CloseEditBox()
{
    if (CCWindowServices* w = Window())
        w->CloseEditBox();
}

bool CCPageServices::EditBoxText(std::string& out) const
{
    CCWindowServices* w = Window();
    // Without a window `out` is not touched by this call and the answer is false.
    return w && w->EditBoxText(out);
}

} // namespace toolkit
