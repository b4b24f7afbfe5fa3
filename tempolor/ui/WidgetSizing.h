#pragma once
// Button widths that follow their text, so the rows fit the fixed window
// in any language (styles otherwise give every text button 80 pixels).
class QPushButton;

namespace tempolor::ui {

void fitButton(QPushButton* button, int padding = 20);

} // namespace tempolor::ui
