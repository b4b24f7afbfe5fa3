#pragma once
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCWindowServices.h"

#include <QCursor>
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

class InPlaceEditBox;

// A frameless window of the page's logical size that shows a page manager:
// it owns the back buffer (device pixels at the screen's scale, 1 or 2),
// presents rectangles of it, turns Qt input into toolkit messages, and
// offers the manager its timers, cursors, boxes, menus and edit box.
class SurfaceWindow : public QWidget, public toolkit::CCWindowServices {
public:
    explicit SurfaceWindow(toolkit::CCPageManager& manager, QWidget* parent = nullptr);
    ~SurfaceWindow() override;

    toolkit::CCPageManager& Manager() const { return manager_; }
    int DeviceScale() const { return scale_; }
    toolkit::CCDrawContext& BackBuffer() { return *backBuffer_; }
    // A copy of the back buffer at device resolution (its pixel ratio set).
    QImage Snapshot() const;
    // Presses that no object claimed, each handed to the window system as
    // a move of the window.
    int SystemMoveRequests() const { return systemMoves_; }
    bool PointerHidden() const { return pointerHidden_; }
    int CursorId() const { return cursorId_; }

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
    void OpenEditBox(const toolkit::CCEditBoxSpec& spec, toolkit::CCEditBoxClient* client) override;
    void CloseEditBox() override;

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
    void timerEvent(QTimerEvent* event) override;

private:
    void EnsureBackBuffer();
    bool Dispatch(toolkit::CCMsg& msg);
    void FillMouse(toolkit::CCMouseMsg& msg, const QPointF& local, const QPointF& global,
                   Qt::KeyboardModifiers modifiers) const;
    void ApplyCursor();

    toolkit::CCPageManager& manager_;
    int scale_ = 0;
    std::unique_ptr<toolkit::CCDrawContext> backBuffer_;
    std::map<uint32_t, int> timers_; // toolkit id -> Qt timer id
    QTimer fadeTimer_;
    int systemMoves_ = 0;
    bool leftClaimed_ = false;
    bool pointerHidden_ = false;
    int cursorId_ = -1;
    QCursor cursor_;
    InPlaceEditBox* editBox_ = nullptr;
};

} // namespace platform::gui
