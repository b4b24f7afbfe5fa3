/*
 * Adapts a toolkit page manager to a Qt widget: the page draws into a back buffer at device scale,
 * Present marks the changed logical rectangle, and paintEvent copies the matching device pixels to
 * the screen, with the keyboard focus ring painted on top. Qt mouse, wheel, key and timer events
 * become toolkit messages dispatched through the manager. Timer and fade ticks go through
 * ModalGate::RunOrHoldTick, and message boxes and menus run inside a ModalGate scope. The
 * constructor registers the window and buffer with the manager; the destructor removes them only
 * if they are still the ones registered.
 */
#include "platform/gui/SurfaceWindow.h"

#include "platform/gui/AccessibleTree.h"
#include "platform/gui/InPlaceEditBox.h"
#include "platform/gui/ModalGate.h"
#include "platform/gui/PngBitmapLoader.h"
#include "platform/gui/QtKeyCodes.h"
#include "toolkit/CCBitmap.h"
#include "toolkit/CCKeyboard.h"
#include "toolkit/CCMsg.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCToolkit.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace platform::gui {

using toolkit::CCMouseMsg;
using toolkit::CCMsg;

// With a parent the widget is embedded as a child; without one it is a frameless top-level window.
// Its fixed size is the manager's rect in logical pixels.
SurfaceWindow::SurfaceWindow(toolkit::CCPageManager& manager, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : (Qt::Window | Qt::FramelessWindowHint)), m_manager(manager)
{
    setFixedSize(m_manager.rect.Width(), m_manager.rect.Height());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Each paint covers its whole region from the back buffer, so Qt need not clear the background
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // The fade timer is single-shot: each next step is asked for through ScheduleFadeStep. Its
    // tick uses kFadeTick as its id, so a held fade step is not confused with a toolkit timer.
    m_fadeTimer.setSingleShot(true);
    m_fadeTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_fadeTimer, &QTimer::timeout, this,
                     [this] { ModalGate::RunOrHoldTick(this, kFadeTick, [this] { m_manager.RunFadeStep(); }); });
    m_accessible = std::make_unique<AccessibleTree>(*this);
    AccessibleTree::InstallFactory();
    m_manager.SetWindow(this);
    EnsureBackBuffer();
}

SurfaceWindow::~SurfaceWindow()
{
    // Timers are stopped here so that no tick dispatches into the page after this window is gone.
    ModalGate::Forget(this);
    CloseEditBox();
    m_fadeTimer.stop();
    for (auto [id, qtId] : m_timers)
        killTimer(qtId);
    m_timers.clear();
    // Cleared only if still this window's, so a newer window or buffer registered meanwhile keeps
    // its place.
    if (m_manager.Window() == this)
        m_manager.SetWindow(nullptr);
    if (m_manager.BackBuffer() == m_backBuffer.get())
        m_manager.SetBackBuffer(nullptr);
}

void SurfaceWindow::EnsureBackBuffer()
{
    // The device pixel ratio is rounded and held to 1 or 2: 1.25 gives 1, 1.5 rounds to 2, and 3.0
    // is held to 2.
    const int scale = std::clamp(static_cast<int>(std::lround(devicePixelRatioF())), 1, 2);
    // The buffer is rebuilt only when the scale changes, as when the window reaches a screen of
    // another ratio; paint and show both call this.
    if (m_backBuffer && scale == m_scale)
        return;
    m_scale = scale;
    m_backBuffer = std::make_unique<toolkit::CCDrawContext>(m_manager.rect.Width(), m_manager.rect.Height(), m_scale);
    m_manager.SetBackBuffer(m_backBuffer.get());
    // A new buffer holds nothing yet: the whole page is drawn into it.
    m_manager.RedrawAll();
}

QImage SurfaceWindow::Snapshot() const
{
    toolkit::PixelBuffer* pixels = m_backBuffer->Target();
    // Stride is multiplied by 4 to give QImage its bytes per line for 32-bit pixels.
    QImage copy(reinterpret_cast<const uchar*>(pixels->Data()), pixels->Width(), pixels->Height(), pixels->Stride() * 4,
                QImage::Format_ARGB32_Premultiplied);
    // The first image only wraps the buffer's memory; copy() detaches it, so the snapshot is
    // unaffected by later drawing.
    QImage image = copy.copy();
    image.setDevicePixelRatio(m_scale);
    return image;
}

void SurfaceWindow::Present(const toolkit::CCRect& r)
{
    update(QRect(r.left, r.top, r.Width(), r.Height()));
    SyncFocusRing();
}

namespace {
// The ring: a dark outer line and a bright inner one, each whole logical
// pixels wide, so that it reads on light and dark skins and stays sharp at
// any device scale.
constexpr int kRingGap = 1;   // between the control and the ring
constexpr int kRingInner = 2; // bright line
constexpr int kRingOuter = 1; // dark line around it
// 1 + 2 + 1 = 4, so the ring's outer edge lies 4 logical pixels outside the control on every side.
constexpr int kRingSpan = kRingGap + kRingInner + kRingOuter;
const QColor kRingBright(0xFF, 0xC4, 0x00);
const QColor kRingDark(0x10, 0x10, 0x10);

// Fills a frame of the given width just inside outer as four bars: full-width top and bottom, then
// left and right between them, so the corners are painted once. For a 20×10 rect and width 2: two
// 20×2 bars and two 2×6 bars.
void fillFrame(QPainter& painter, const QRect& outer, int width, const QColor& colour)
{
    painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), width), colour);
    painter.fillRect(QRect(outer.left(), outer.bottom() - width + 1, outer.width(), width), colour);
    painter.fillRect(QRect(outer.left(), outer.top() + width, width, outer.height() - 2 * width), colour);
    painter.fillRect(QRect(outer.right() - width + 1, outer.top() + width, width, outer.height() - 2 * width), colour);
}
} // namespace

void SurfaceWindow::SyncFocusRing()
{
    // The accessibility tree is brought up to date on every present, together with the ring.
    m_accessible->Sync();
    QRect now;
    const toolkit::CCPageObject* focus = m_manager.keyFocus;
    // The ring is placed only while m_ringShown is set and the focused object is shown; otherwise
    // now stays empty and the ring disappears.
    if (m_ringShown && focus && focus->IsShownAndVisible()) {
        const toolkit::CCRect& r = focus->rect;
        now = QRect(r.left, r.top, r.Width(), r.Height()).adjusted(-kRingSpan, -kRingSpan, kRingSpan, kRingSpan);
    }
    if (now == m_ringRect)
        return;
    // Both the old and new places are repainted: the old so the plain buffer covers the ring there
    // again, the new so the ring is drawn.
    update(m_ringRect);
    m_ringRect = now;
    update(m_ringRect);
}

void SurfaceWindow::PaintFocusRing(QPainter& painter) const
{
    if (m_ringRect.isEmpty())
        return;
    // paintEvent leaves the painter in Source mode; the ring is drawn in SourceOver.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    fillFrame(painter, m_ringRect, kRingOuter, kRingDark);
    // The bright line starts 1 pixel inside the dark one, so from outside in: 1 dark, 2 bright,
    // then the 1-pixel gap left unpainted.
    fillFrame(painter, m_ringRect.adjusted(kRingOuter, kRingOuter, -kRingOuter, -kRingOuter), kRingInner, kRingBright);
}

void SurfaceWindow::paintEvent(QPaintEvent* event)
{
    // Checked on every paint as well, since the device pixel ratio can change while the window is
    // shown.
    EnsureBackBuffer();
    toolkit::PixelBuffer* pixels = m_backBuffer->Target();
    if (!pixels)
        return;
    // Wraps the buffer's pixels without copying; the image is used only within this paint.
    const QImage image(reinterpret_cast<const uchar*>(pixels->Data()), pixels->Width(), pixels->Height(),
                       pixels->Stride() * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(this);
    // Source mode copies the pixels, alpha included, instead of blending them over what was there.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int s = m_scale;
    // Each dirty logical rect is drawn from the matching device rect: at scale 2 the logical rect
    // (10,5,20,8) reads source (20,10,40,16).
    for (const QRect& r : event->region())
        painter.drawImage(QRectF(r), image, QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s));
    PaintFocusRing(painter);
}

void SurfaceWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    EnsureBackBuffer();
}

bool SurfaceWindow::Dispatch(CCMsg& msg)
{
    return m_manager.Dispatch(msg);
}

void SurfaceWindow::FillMouse(CCMouseMsg& msg, const QPointF& local, const QPointF& global,
                              Qt::KeyboardModifiers modifiers) const
{
    // floor rather than truncation, so -0.5 just left of the window maps to -1, not 0.
    msg.x = static_cast<int32_t>(std::floor(local.x()));
    msg.y = static_cast<int32_t>(std::floor(local.y()));
    msg.screenX = static_cast<int32_t>(std::floor(global.x()));
    msg.screenY = static_cast<int32_t>(std::floor(global.y()));
    msg.shift = modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0;
    msg.control = modifiers.testFlag(Qt::ControlModifier) ? 1 : 0;
}

void SurfaceWindow::mousePressEvent(QMouseEvent* event)
{
    CCMouseMsg msg;
    FillMouse(msg, event->position(), event->globalPosition(), event->modifiers());
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // Ask who wants the press; nobody: the window is moved instead.
        msg.type = toolkit::kMsgPressQuery;
        // Dispatch reports whether an object claimed the press; msg.sender, filled by the query,
        // is given keyboard focus if it takes keyboard input.
        if (Dispatch(msg)) {
            m_leftClaimed = true;
            // Tab goes on from the control clicked; the ring waits for a key.
            m_ringShown = false;
            if (toolkit::IsKeyboardControl(msg.sender))
                toolkit::SetKeyboardFocus(m_manager, msg.sender);
            SyncFocusRing();
            CCMouseMsg down = msg;
            down.type = toolkit::kMsgLeftDown;
            // The down message carries the query's positions and modifiers but not its sender.
            down.sender = nullptr;
            Dispatch(down);
        } else {
            m_leftClaimed = false;
            // Counted for SystemMoveRequests; m_leftClaimed stays false, so the matching release
            // is dropped.
            ++m_systemMoves;
            if (QWindow* w = window()->windowHandle())
                w->startSystemMove();
        }
    } else if (event->button() == Qt::RightButton) {
        msg.type = toolkit::kMsgRightDown;
        Dispatch(msg);
    }
}

void SurfaceWindow::mouseReleaseEvent(QMouseEvent* event)
{
    CCMouseMsg msg;
    FillMouse(msg, event->position(), event->globalPosition(), event->modifiers());
    if (event->button() == Qt::LeftButton) {
        if (!m_leftClaimed)
            return; // the press moved the window
        m_leftClaimed = false;
        msg.type = toolkit::kMsgLeftUp;
        Dispatch(msg);
    } else if (event->button() == Qt::RightButton) {
        msg.type = toolkit::kMsgRightUp;
        Dispatch(msg);
    }
}

void SurfaceWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    CCMouseMsg msg;
    FillMouse(msg, event->position(), event->globalPosition(), event->modifiers());
    if (event->button() == Qt::LeftButton) {
        // A double click counts as claimed, so its release is dispatched as a left-up even though
        // no query came before it.
        m_leftClaimed = true;
        msg.type = toolkit::kMsgLeftDoubleClick;
        Dispatch(msg);
    } else if (event->button() == Qt::RightButton) {
        msg.type = toolkit::kMsgRightDoubleClick;
        Dispatch(msg);
    }
}

void SurfaceWindow::mouseMoveEvent(QMouseEvent* event)
{
    CCMouseMsg msg(toolkit::kMsgMouseMove, 0, 0);
    FillMouse(msg, event->position(), event->globalPosition(), event->modifiers());
    Dispatch(msg);
}

void SurfaceWindow::wheelEvent(QWheelEvent* event)
{
    CCMouseMsg msg(toolkit::kMsgWheel, 0, 0);
    FillMouse(msg, event->position(), event->globalPosition(), event->modifiers());
    const QPoint delta = event->angleDelta();
    // The vertical delta wins; a purely horizontal wheel sends its x delta instead. Qt reports 120
    // for one standard notch.
    msg.param2 = delta.y() != 0 ? delta.y() : delta.x();
    Dispatch(msg);
    event->accept();
}

void SurfaceWindow::keyPressEvent(QKeyEvent* event)
{
    const int32_t key = VirtualKeyFor(event->key());
    // Keys with no toolkit code get QWidget's default handling.
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    bool used = false;
    {
        // The page lock is released at the end of this scope, before the focus ring is synced or
        // any message is dispatched.
        toolkit::CCPageLock lock(m_manager);
        used = toolkit::HandleKeyboardKey(m_manager, key);
    }
    if (used) {
        m_ringShown = true;
        SyncFocusRing();
        return;
    }
    // Keys the keyboard handling left unused go to the page as key-down messages.
    CCMsg msg(toolkit::kMsgKeyDown, key);
    Dispatch(msg);
}

bool SurfaceWindow::focusNextPrevChild(bool next)
{
    // Returning true tells Qt the focus move was handled, so nothing moves while the edit box is
    // closing.
    if (m_closingEditBox)
        return true;
    // An open edit box commits first, as when focus leaves it any other way.
    if (m_editBox)
        setFocus(Qt::TabFocusReason);
    {
        toolkit::CCPageLock lock(m_manager);
        toolkit::MoveKeyboardFocus(m_manager, next);
    }
    m_ringShown = true;
    SyncFocusRing();
    return true;
}

void SurfaceWindow::keyReleaseEvent(QKeyEvent* event)
{
    const int32_t key = VirtualKeyFor(event->key());
    // Auto-repeat releases are passed to QWidget, so a held key sends one key-up when it is
    // finally let go.
    if (key == 0 || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    CCMsg msg(toolkit::kMsgKeyUp, key);
    Dispatch(msg);
}

void SurfaceWindow::StartTimer(uint32_t id, uint32_t ms)
{
    // Restarting an id replaces its Qt timer, so each toolkit id maps to at most one Qt timer.
    StopTimer(id);
    m_timers[id] = startTimer(static_cast<int>(ms), Qt::PreciseTimer);
}

void SurfaceWindow::StopTimer(uint32_t id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    killTimer(it->second);
    m_timers.erase(it);
}

void SurfaceWindow::timerEvent(QTimerEvent* event)
{
    // A linear search by Qt id; ids not in the map are not toolkit timers and go to QWidget.
    auto it =
        std::find_if(m_timers.begin(), m_timers.end(), [&](const auto& t) { return t.second == event->timerId(); });
    if (it == m_timers.end()) {
        QWidget::timerEvent(event);
        return;
    }
    const uint32_t id = it->first;
    // Ids below kFirstRepeatingTimer are one-shot. Stopping them before the tick runs means a tick
    // that restarts its own id is not cancelled afterwards.
    if (id < toolkit::kFirstRepeatingTimer)
        StopTimer(id); // one-shot
    ModalGate::RunOrHoldTick(this, id, [this, id] {
        CCMsg msg(toolkit::kMsgTimer, static_cast<int32_t>(id));
        Dispatch(msg);
    });
}

void SurfaceWindow::ScheduleFadeStep(uint32_t ms)
{
    // Starting a running QTimer restarts it, so only the latest scheduled step fires.
    m_fadeTimer.start(static_cast<int>(ms));
}

void SurfaceWindow::CancelFadeStep()
{
    m_fadeTimer.stop();
}

void SurfaceWindow::SetCursor(int id)
{
    // The same id again reloads and reapplies nothing.
    if (id == m_cursorId)
        return;
    switch (id) {
    case toolkit::kCursorArrow:
        m_cursor = QCursor(Qt::ArrowCursor);
        break;
    case toolkit::kCursorResizeLeftRight:
        m_cursor = QCursor(Qt::SizeHorCursor);
        break;
    case toolkit::kCursorResizeUpDown:
        m_cursor = QCursor(Qt::SizeVerCursor);
        break;
    case toolkit::kCursorHand:
        m_cursor = QCursor(Qt::PointingHandCursor);
        break;
    default: {
        // The program's own pointer picture; without one the pointer stays.
        toolkit::CCBitmapLoader* loader = toolkit::DefaultLoader();
        toolkit::CCDecodedImage picture;
        // On a 2x screen the 2x picture is tried first; if that fails, or at 1x, the 1x picture.
        // With neither, the cursor and m_cursorId stay as they were.
        const int scale = m_scale == 2 && loader && loader->LoadResource(id, 2, picture) ? 2 : 1;
        if (scale == 1 && !(loader && loader->LoadResource(id, 1, picture)))
            return;
        QImage image(reinterpret_cast<const uchar*>(picture.Data()), picture.width, picture.height, picture.width * 4,
                     QImage::Format_ARGB32);
        // image only wraps picture's memory, so it is copied before picture goes out of scope.
        QPixmap pixmap = QPixmap::fromImage(image.copy());
        // The pixel ratio makes a 2x picture appear at the cursor's logical size; the hot spot is
        // its top-left corner.
        pixmap.setDevicePixelRatio(scale);
        m_cursor = QCursor(pixmap, 0, 0);
    }
    }
    m_cursorId = id;
    ApplyCursor();
}

void SurfaceWindow::ApplyCursor()
{
    // Hiding keeps m_cursor, so ShowPointer brings back the last picture set.
    setCursor(m_pointerHidden ? QCursor(Qt::BlankCursor) : m_cursor);
}

void SurfaceWindow::HidePointer()
{
    m_pointerHidden = true;
    ApplyCursor();
}

void SurfaceWindow::ShowPointer()
{
    m_pointerHidden = false;
    ApplyCursor();
}

void SurfaceWindow::MovePointer(toolkit::CCPoint client)
{
    // client is in the window's logical coordinates and is mapped to screen coordinates.
    QCursor::setPos(mapToGlobal(QPoint(client.x, client.y)));
}

toolkit::CCPoint SurfaceWindow::PointerPosition() const
{
    const QPoint p = mapFromGlobal(QCursor::pos());
    return {p.x(), p.y()};
}

bool SurfaceWindow::ShowMessageBox(toolkit::CCMessageBoxKind kind, const std::string& title, const std::string& text)
{
    using Kind = toolkit::CCMessageBoxKind;
    QMessageBox::Icon icon = QMessageBox::Information;
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    switch (kind) {
    case Kind::Warning:
        icon = QMessageBox::Warning;
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Kind::Question:
        icon = QMessageBox::Question;
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    case Kind::Error:
        icon = QMessageBox::Critical;
        break;
    case Kind::Info:
        break;
    }
    // The gate's scope lasts the whole of exec, including the nested event loop the box runs.
    ModalGate::Scope nothingRunsInside;
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), buttons, this);
    box.setObjectName(QStringLiteral("toolkitMessageBox"));
    const int answer = box.exec();
    // Only Ok or Yes count as agreement; Cancel, No or closing the box give false.
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

namespace {
// Recursive: an item with children becomes a submenu and its own id, check and enabled flags are
// not used; separators ignore every other field.
void AddItems(QMenu& menu, const std::vector<toolkit::CCMenuItem>& items)
{
    for (const toolkit::CCMenuItem& item : items) {
        if (item.separator) {
            menu.addSeparator();
            continue;
        }
        if (!item.children.empty()) {
            QMenu* sub = menu.addMenu(QString::fromStdString(item.text));
            AddItems(*sub, item.children);
            continue;
        }
        QAction* action = menu.addAction(QString::fromStdString(item.text));
        action->setData(item.id);
        // Only a checked item is made checkable, so an unchecked item shows no check box.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
    }
}
} // namespace

int SurfaceWindow::PopupMenu(const std::vector<toolkit::CCMenuItem>& items, toolkit::CCPoint client)
{
    ModalGate::Scope nothingRunsInside;
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("toolkitPopupMenu"));
    AddItems(menu, items);
    QAction* chosen = menu.exec(mapToGlobal(QPoint(client.x, client.y)));
    // Returns the chosen action's stored id, from a submenu too, or -1 when the menu is dismissed.
    return chosen ? chosen->data().toInt() : -1;
}

void SurfaceWindow::OpenEditBox(const toolkit::CCEditBoxPlacement& placement, toolkit::CCEditBoxClient* client)
{
    // At most one edit box at a time: an open one is closed first.
    CloseEditBox();
    m_editBox = new InPlaceEditBox(this, placement, client);
}

void SurfaceWindow::CloseEditBox()
{
    if (!m_editBox)
        return;
    // m_editBox is cleared before Close, so anything reached during Close sees no box open.
    InPlaceEditBox* box = m_editBox;
    m_editBox = nullptr;
    // Hiding the focused box makes Qt pass the focus on with
    // focusNextPrevChild; that is not a Tab and must not move the page's.
    m_closingEditBox = true;
    box->Close();
    m_closingEditBox = false;
    // The focus returns to the window only while it is visible.
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

bool SurfaceWindow::EditBoxText(std::string& out) const
{
    if (!m_editBox)
        return false;
    // The box's current text; with no box open the result is false and out is left untouched.
    out = m_editBox->text().toStdString();
    return true;
}

} // namespace platform::gui
