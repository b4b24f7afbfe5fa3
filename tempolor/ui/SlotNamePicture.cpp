#include "tempolor/ui/SlotNamePicture.h"

#include "tempolor/protocol/TransferOutManager.h"

#include <QPainter>
#include <cmath>

namespace tempolor::ui {

using protocol::TransferOutManager;

double slotSharePercent(size_t itemCount)
{
    return 4.0 * static_cast<double>(itemCount) / TransferOutManager::tempoMapCapacity() * 100.0;
}

QPixmap renderSlotPicture(QSize size, size_t itemCount, const QString& text, bool filled, const QFont& font,
                          qreal devicePixelRatio)
{
    // Drawn in logical coordinates onto a picture of the screen's scale, so
    // that the text stays sharp on a screen of scale 2.
    QPixmap picture(size * devicePixelRatio);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::white);
    QPainter p(&picture);
    const double share = std::min(slotSharePercent(itemCount), 100.0);
    const int used = static_cast<int>(std::lround(size.width() * share / 100.0));
    p.fillRect(QRect(0, 0, used, size.height()), QColor(160, 255, 160));
    p.fillRect(QRect(used, 0, size.width() - used, size.height()), QColor(245, 245, 245));
    p.setFont(font);
    p.setPen(filled ? Qt::red : Qt::black);
    p.drawText(QRect(3, 0, size.width() - 3, size.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    return picture;
}

} // namespace tempolor::ui
