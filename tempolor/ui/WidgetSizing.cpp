/*
 * Gives a button a minimum width of its text's pixel advance plus padding, never under 48 pixels.
 */
#include "tempolor/ui/WidgetSizing.h"

#include <QFontMetrics>
#include <QPushButton>
#include <algorithm>

namespace tempolor::ui {

void fitButton(QPushButton* button, int padding)
{
    const int text = button->fontMetrics().horizontalAdvance(button->text());
    button->setMinimumWidth(std::max(48, text + padding));
}

} // namespace tempolor::ui
