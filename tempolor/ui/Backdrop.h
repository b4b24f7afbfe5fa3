#pragma once
// The window's background: a picture centred behind everything, at its own
// size, from the @2x file on a screen of scale 2.
#include <QIcon>
#include <QWidget>

namespace tempolor::ui {

class Backdrop : public QWidget {
public:
    Backdrop(const QString& picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_picture;
    QSize m_size;
};

} // namespace tempolor::ui
