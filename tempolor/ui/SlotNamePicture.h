#pragma once
// The picture in a slot row's name field: a bar showing the row's share of
// the device's tempo-map space, with the row's name over it.
#include <QFont>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace tempolor::ui {

// Share of the 4096 bytes that itemCount items take, in per cent.
double slotSharePercent(size_t itemCount);

// The bar (used share light green, the rest light grey) on white, with
// text at x = 3, vertically centred, red when filled, black otherwise.
// size is logical; the picture has devicePixelRatio pixels per unit.
QPixmap renderSlotPicture(QSize size, size_t itemCount, const QString& text, bool filled, const QFont& font,
                          qreal devicePixelRatio = 1.0);

} // namespace tempolor::ui
