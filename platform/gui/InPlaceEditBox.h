#pragma once
#include "toolkit/CCWindowServices.h"

#include <QLineEdit>

namespace platform::gui {

// The one-line editor laid over a text field. It reports Enter, Escape and
// the loss of focus to its client once each, and nothing after Close.
class InPlaceEditBox : public QLineEdit {
public:
    InPlaceEditBox(QWidget* parent, const toolkit::CCEditBoxPlacement& placement, toolkit::CCEditBoxClient* client);
    // Hides the box and deletes it once control is back in the event loop.
    void Close();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Report(toolkit::CCEditBoxEnd how);

    toolkit::CCEditBoxClient* m_client;
    bool m_closed = false;
};

} // namespace platform::gui
