#include "platform/gui/SurfaceWindow.h"

#include "platform/gui/InPlaceEditBox.h"
#include "platform/gui/PngBitmapLoader.h"
#include "platform/gui/QtKeyCodes.h"
#include "toolkit/CCBitmap.h"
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

SurfaceWindow::SurfaceWindow(toolkit::CCPageManager& manager, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : (Qt::Window | Qt::FramelessWindowHint)), manager_(manager)
{
    setFixedSize(manager_.rect.Width(), manager_.rect.Height());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    fadeTimer_.setSingleShot(true);
    fadeTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&fadeTimer_, &QTimer::timeout, this, [this] { manager_.RunFadeStep(); });
    manager_.SetWindow(this);
    EnsureBackBuffer();
}

SurfaceWindow::~SurfaceWindow()
{
    CloseEditBox();
    fadeTimer_.stop();
    for (auto [id, qtId] : timers_)
        killTimer(qtId);
    timers_.clear();
    if (manager_.Window() == this)
        manager_.SetWindow(nullptr);
    if (manager_.BackBuffer() == backBuffer_.get())
        manager_.SetBackBuffer(nullptr);
}

void SurfaceWindow::EnsureBackBuffer()
{
    const int scale = std::clamp(static_cast<int>(std::lround(devicePixelRatioF())), 1, 2);
    if (backBuffer_ && scale == scale_)
        return;
    scale_ = scale;
    backBuffer_ = std::make_unique<toolkit::CCDrawContext>(manager_.rect.Width(), manager_.rect.Height(), scale_);
    manager_.SetBackBuffer(backBuffer_.get());
    // A new buffer holds nothing yet: the whole page is drawn into it.
    manager_.RedrawAll();
}

QImage SurfaceWindow::Snapshot() const
{
    toolkit::PixelBuffer* pixels = backBuffer_->Target();
    QImage copy(reinterpret_cast<const uchar*>(pixels->Data()), pixels->Width(), pixels->Height(),
                pixels->Stride() * 4, QImage::Format_ARGB32_Premultiplied);
    QImage image = copy.copy();
    image.setDevicePixelRatio(scale_);
    return image;
}

void SurfaceWindow::Present(const toolkit::CCRect& r)
{
    update(QRect(r.left, r.top, r.Width(), r.Height()));
}

void SurfaceWindow::paintEvent(QPaintEvent* event)
{
    EnsureBackBuffer();
    toolkit::PixelBuffer* pixels = backBuffer_->Target();
    if (!pixels)
        return;
    const QImage image(reinterpret_cast<const uchar*>(pixels->Data()), pixels->Width(), pixels->Height(),
                       pixels->Stride() * 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int s = scale_;
    for (const QRect& r : event->region())
        painter.drawImage(QRectF(r), image, QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s));
}

void SurfaceWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    EnsureBackBuffer();
}

bool SurfaceWindow::Dispatch(CCMsg& msg)
{
    return manager_.Dispatch(msg);
}

void SurfaceWindow::FillMouse(CCMouseMsg& msg, const QPointF& local, const QPointF& global,
                              Qt::KeyboardModifiers modifiers) const
{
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
        if (Dispatch(msg)) {
            leftClaimed_ = true;
            CCMouseMsg down = msg;
            down.type = toolkit::kMsgLeftDown;
            down.sender = nullptr;
            Dispatch(down);
        } else {
            leftClaimed_ = false;
            ++systemMoves_;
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
        if (!leftClaimed_)
            return; // the press moved the window
        leftClaimed_ = false;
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
        leftClaimed_ = true;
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
    msg.param2 = delta.y() != 0 ? delta.y() : delta.x();
    Dispatch(msg);
    event->accept();
}

void SurfaceWindow::keyPressEvent(QKeyEvent* event)
{
    const int32_t key = VirtualKeyFor(event->key());
    if (key == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    CCMsg msg(toolkit::kMsgKeyDown, key);
    Dispatch(msg);
}

void SurfaceWindow::keyReleaseEvent(QKeyEvent* event)
{
    const int32_t key = VirtualKeyFor(event->key());
    if (key == 0 || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    CCMsg msg(toolkit::kMsgKeyUp, key);
    Dispatch(msg);
}

void SurfaceWindow::StartTimer(uint32_t id, uint32_t ms)
{
    StopTimer(id);
    timers_[id] = startTimer(static_cast<int>(ms), Qt::PreciseTimer);
}

void SurfaceWindow::StopTimer(uint32_t id)
{
    auto it = timers_.find(id);
    if (it == timers_.end())
        return;
    killTimer(it->second);
    timers_.erase(it);
}

void SurfaceWindow::timerEvent(QTimerEvent* event)
{
    auto it = std::find_if(timers_.begin(), timers_.end(), [&](const auto& t) { return t.second == event->timerId(); });
    if (it == timers_.end()) {
        QWidget::timerEvent(event);
        return;
    }
    const uint32_t id = it->first;
    if (id < toolkit::kFirstRepeatingTimer)
        StopTimer(id); // one-shot
    CCMsg msg(toolkit::kMsgTimer, static_cast<int32_t>(id));
    Dispatch(msg);
}

void SurfaceWindow::ScheduleFadeStep(uint32_t ms)
{
    fadeTimer_.start(static_cast<int>(ms));
}

void SurfaceWindow::CancelFadeStep()
{
    fadeTimer_.stop();
}

void SurfaceWindow::SetCursor(int id)
{
    if (id == cursorId_)
        return;
    switch (id) {
    case toolkit::kCursorArrow: cursor_ = QCursor(Qt::ArrowCursor); break;
    case toolkit::kCursorResizeLeftRight: cursor_ = QCursor(Qt::SizeHorCursor); break;
    case toolkit::kCursorResizeUpDown: cursor_ = QCursor(Qt::SizeVerCursor); break;
    case toolkit::kCursorHand: cursor_ = QCursor(Qt::PointingHandCursor); break;
    default: {
        // The program's own pointer picture; without one the pointer stays.
        toolkit::CCBitmapLoader* loader = toolkit::DefaultLoader();
        toolkit::CCDecodedImage picture;
        const int scale = scale_ == 2 && loader && loader->LoadResource(id, 2, picture) ? 2 : 1;
        if (scale == 1 && !(loader && loader->LoadResource(id, 1, picture)))
            return;
        QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                     picture.width * 4, QImage::Format_ARGB32);
        QPixmap pixmap = QPixmap::fromImage(image.copy());
        pixmap.setDevicePixelRatio(scale);
        cursor_ = QCursor(pixmap, 0, 0);
    }
    }
    cursorId_ = id;
    ApplyCursor();
}

void SurfaceWindow::ApplyCursor()
{
    setCursor(pointerHidden_ ? QCursor(Qt::BlankCursor) : cursor_);
}

void SurfaceWindow::HidePointer()
{
    pointerHidden_ = true;
    ApplyCursor();
}

void SurfaceWindow::ShowPointer()
{
    pointerHidden_ = false;
    ApplyCursor();
}

void SurfaceWindow::MovePointer(toolkit::CCPoint client)
{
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
    case Kind::Error: icon = QMessageBox::Critical; break;
    case Kind::Info: break;
    }
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), buttons, this);
    box.setObjectName(QStringLiteral("toolkitMessageBox"));
    const int answer = box.exec();
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

namespace {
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
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        action->setEnabled(item.enabled);
    }
}
} // namespace

int SurfaceWindow::PopupMenu(const std::vector<toolkit::CCMenuItem>& items, toolkit::CCPoint client)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("toolkitPopupMenu"));
    AddItems(menu, items);
    QAction* chosen = menu.exec(mapToGlobal(QPoint(client.x, client.y)));
    return chosen ? chosen->data().toInt() : -1;
}

void SurfaceWindow::OpenEditBox(const toolkit::CCEditBoxSpec& spec, toolkit::CCEditBoxClient* client)
{
    CloseEditBox();
    editBox_ = new InPlaceEditBox(this, spec, client);
}

void SurfaceWindow::CloseEditBox()
{
    if (!editBox_)
        return;
    InPlaceEditBox* box = editBox_;
    editBox_ = nullptr;
    box->Close();
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

} // namespace platform::gui
