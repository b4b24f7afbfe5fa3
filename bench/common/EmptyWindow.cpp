// The peer of the start-up benchmarks: an empty Qt Widgets window, built and
// started the same way as the programs. Prints "shown" once the window has
// been painted on the screen (its first expose event handled), the moment
// Tempolor announces as "tempolor: shown", and "painted" once it has painted
// for the first time (Tunedeck's and Flashwell's benchmarks, whose programs
// announce their first painted frame).
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace {

class EmptyWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_painted)
            return;
        m_painted = true;
        std::printf("painted\n");
        std::fflush(stdout);
    }

private:
    bool m_painted = false;
};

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
    EmptyWindow window;
    window.setFixedSize(550, 500);
    FirstExpose firstExpose;
    window.winId(); // the platform window, to watch its expose event
    window.windowHandle()->installEventFilter(&firstExpose);
    window.show();
    return app.exec();
}
