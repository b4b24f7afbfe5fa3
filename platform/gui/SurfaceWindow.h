#pragma once
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCWindowServices.h"

#include <QCursor>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <map>
#include <memory>

namespace toolkit {
class CCPageManager;
struct CCMsg;
struct CCMouseMsg;
} // namespace toolkit

namespace platform::gui {

class AccessibleTree;
class InPlaceEditBox;

// A frameless window of the page's logical size that shows a page manager:
// it owns the back buffer (device pixels at the screen's scale, 1 or 2),
// presents rectangles of it, turns Qt input into toolkit messages, and
// offers the manager its timers, cursors, boxes, menus and edit box.
class SurfaceWindow : public QWidget, public toolkit::CCWindowServices {
public:
    explicit SurfaceWindow(toolkit::CCPageManager& manager, QWidget* parent = nullptr);
    ~SurfaceWindow() override;

    toolkit::CCPageManager& Manager() const { return m_manager; }
    int DeviceScale() const { return m_scale; }
    toolkit::CCDrawContext& BackBuffer() { return *m_backBuffer; }
    // A copy of the back buffer at device resolution (its pixel ratio set).
    QImage Snapshot() const;
    // Presses that no object claimed, each handed to the window system as
    // a move of the window.
    int SystemMoveRequests() const { return m_systemMoves; }
    bool PointerHidden() const { return m_pointerHidden; }
    int CursorId() const { return m_cursorId; }
    // Where the keyboard focus ring is drawn (logical), empty while none is.
    QRect FocusRing() const { return m_ringRect; }
    // The page's controls as screen readers see them.
    AccessibleTree& Accessibility() const { return *m_accessible; }

    // The services the toolkit asks for.
    void Present(const toolkit::CCRect& rect) override;
    void StartTimer(uint32_t id, uint32_t ms) override;
    void StopTimer(uint32_t id) override;
    void ScheduleFadeStep(uint32_t ms) override;
    void CancelFadeStep() override;
    void SetCursor(int id) override;
    void HidePointer() override;
    void ShowPointer() override;
    void MovePointer(toolkit::CCPoint client) override;
    toolkit::CCPoint PointerPosition() const override;
    bool ShowMessageBox(toolkit::CCMessageBoxKind kind, const std::string& title, const std::string& text) override;
    int PopupMenu(const std::vector<toolkit::CCMenuItem>& items, toolkit::CCPoint client) override;
    void OpenEditBox(const toolkit::CCEditBoxPlacement& placement, toolkit::CCEditBoxClient* client) override;
    void CloseEditBox() override;
    bool EditBoxText(std::string& out) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    // Tab and Shift+Tab, also from inside the edit box: the page's focus.
    bool focusNextPrevChild(bool next) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // The fade step's tick id while held behind a box (no toolkit timer has it).
    static constexpr uint32_t kFadeTick = 0xFFFFFFFFu;

    void EnsureBackBuffer();
    bool Dispatch(toolkit::CCMsg& msg);
    void FillMouse(toolkit::CCMouseMsg& msg, const QPointF& local, const QPointF& global,
                   Qt::KeyboardModifiers modifiers) const;
    void ApplyCursor();
    // Repaints where the focus ring was and where it is now.
    void SyncFocusRing();
    void PaintFocusRing(QPainter& painter) const;

    toolkit::CCPageManager& m_manager;
    int m_scale = 0;
    std::unique_ptr<toolkit::CCDrawContext> m_backBuffer;
    std::map<uint32_t, int> m_timers; // toolkit id -> Qt timer id
    QTimer m_fadeTimer;
    int m_systemMoves = 0;
    bool m_leftClaimed = false;
    bool m_pointerHidden = false;
    int m_cursorId = -1;
    QCursor m_cursor;
    InPlaceEditBox* m_editBox = nullptr;
    // The ring shows once the keyboard moved the focus, until a click.
    bool m_ringShown = false;
    bool m_closingEditBox = false;
    QRect m_ringRect;
    std::unique_ptr<AccessibleTree> m_accessible;
};

} // namespace platform::gui
