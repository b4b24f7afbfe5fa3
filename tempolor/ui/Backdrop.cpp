/*
 * Paints a picture at the first size its icon lists, centred in the widget and scaled to the
 * screen's device pixel ratio.
 */
#include "tempolor/ui/Backdrop.h"

#include <QPainter>
#include <QStyle>

namespace tempolor::ui {

Backdrop::Backdrop(const QString& picture, QWidget* parent)
    : QWidget(parent), m_picture(picture), m_size(m_picture.availableSizes().value(0))
{}

void Backdrop::paintEvent(QPaintEvent*)
{
    // An icon with no sizes gives an empty size, so nothing is drawn.
    if (m_size.isEmpty())
        return;
    QPainter painter(this);
    const QRect where = QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, m_size, rect());
    painter.drawPixmap(where, m_picture.pixmap(m_size, devicePixelRatioF()));
}

} // namespace tempolor::ui
