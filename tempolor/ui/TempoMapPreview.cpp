/*
 * A frameless tooltip-like window holding a TempoMapView of fixed size. showAt loads the input,
 * places the window near the pointer within the screen's free area, shows it and restarts a
 * 15-second single-shot timer that hides it.
 */
#include "tempolor/ui/TempoMapPreview.h"

#include "tempolor/ui/TempoMapView.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace tempolor::ui {

TempoMapPreview::TempoMapPreview(QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("tempoMapPreview"));
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    // The selector by object name gives only this frame the border and white background, not the
    // view inside it.
    setStyleSheet(QStringLiteral("#tempoMapPreview { border: 1px solid rgb(120,128,140); background: white; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    m_view = new TempoMapView(this);
    m_view->setFixedSize(kWidth, kHeight);
    layout->addWidget(m_view);
    m_hideTimer.setSingleShot(true);
    m_hideTimer.setInterval(15000);
    connect(&m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
}

void TempoMapPreview::showAt(const QPoint& globalPos, const tempomap::TempoMapPlotInput& input)
{
    m_view->setInput(input);
    adjustSize();
    // Starts 2 right and 16 below the pointer. With a right edge at 1919, a width of 342 and the
    // pointer at x = 1800, 1802 + 342 overflows, so x becomes 1577. A window that would pass the
    // bottom is moved to 4 pixels above the pointer instead.
    QPoint pos = globalPos + QPoint(2, 16);
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect free = screen->availableGeometry();
        if (pos.x() + width() > free.right())
            pos.setX(std::max(free.left(), free.right() - width()));
        if (pos.y() + height() > free.bottom())
            pos.setY(std::max(free.top(), globalPos.y() - height() - 4));
    }
    move(pos);
    show();
    raise();
    // Each call restarts the 15-second countdown.
    m_hideTimer.start();
}

} // namespace tempolor::ui
