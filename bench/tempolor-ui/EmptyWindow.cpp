// The peer of Tempolor's start-up benchmark: an empty Qt Widgets window,
// built and started the same way. Prints "shown" once the window has been
// painted on the screen (its first expose event handled), the moment
// Tempolor announces as "tempolor: shown".
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

class FirstExpose : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed() && !m_done) {
            m_done = true;
            QTimer::singleShot(0, [] {
                std::printf("shown\n");
                std::fflush(stdout);
            });
        }
        return false;
    }

private:
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setFixedSize(550, 500);
    FirstExpose firstExpose;
    window.winId(); // the platform window, to watch its expose event
    window.windowHandle()->installEventFilter(&firstExpose);
    window.show();
    return app.exec();
}
