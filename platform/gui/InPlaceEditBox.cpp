/*
 * A one-line Qt editor laid over a field: the constructor places, styles and focuses it, key
 * presses and focus loss go through Report to the client, and Close detaches the client so later
 * events report nothing before the box is deleted from the event loop.
 */
#include "platform/gui/InPlaceEditBox.h"

#include <QFont>
#include <QKeyEvent>

#include <algorithm>

namespace platform::gui {

namespace {
// The smallest box that still shows a character and its caret.
constexpr int kMinWidth = 16;
constexpr int kMinHeight = 17;
} // namespace

InPlaceEditBox::InPlaceEditBox(QWidget* parent, const toolkit::CCEditBoxPlacement& placement,
                               toolkit::CCEditBoxClient* client)
    : QLineEdit(parent), m_client(client)
{
    setObjectName(QStringLiteral("inPlaceEditBox"));
    // Never smaller than 16 by 17 pixels, even for an empty or zero-sized placement rectangle.
    setGeometry(placement.rect.left, placement.rect.top, std::max(placement.rect.Width(), kMinWidth),
                std::max(placement.rect.Height(), kMinHeight));
    QFont font(QString::fromStdString(placement.style.face));
    font.setPixelSize(std::max(1, placement.style.pixelHeight));
    setFont(font);
    // Alignment 1 is right, 2 is centre, and any other value is left.
    setAlignment(placement.alignment == 1   ? Qt::AlignRight
                 : placement.alignment == 2 ? Qt::AlignHCenter
                                            : Qt::AlignLeft);
    setEchoMode(placement.password ? QLineEdit::Password : QLineEdit::Normal);
    setMaxLength(std::max(placement.maxLength, 0));
    setFrame(true);
    setText(QString::fromStdString(placement.text));
    // All of the starting text is selected, so the first key typed replaces it.
    selectAll();
    show();
    setFocus(Qt::OtherFocusReason);
}

void InPlaceEditBox::Close()
{
    if (m_closed)
        return;
    // Set before hide, which may move focus away and call focusOutEvent; Report then returns at
    // once.
    m_closed = true;
    m_client = nullptr;
    hide();
    // Deleted later, as Close may run from the client inside one of this box's own handlers.
    deleteLater();
}

void InPlaceEditBox::Report(toolkit::CCEditBoxEnd how)
{
    if (m_closed || !m_client)
        return;
    m_client->OnEditBoxEnd(how, text().toStdString());
}

void InPlaceEditBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Report(toolkit::CCEditBoxEnd::Enter);
        return;
    case Qt::Key_Escape:
        Report(toolkit::CCEditBoxEnd::Escape);
        return;
    default:
        QLineEdit::keyPressEvent(event);
    }
}

void InPlaceEditBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A pop-up of the box itself (its context menu) is not a loss of focus.
    if (event->reason() != Qt::PopupFocusReason)
        Report(toolkit::CCEditBoxEnd::FocusLost);
}

} // namespace platform::gui
