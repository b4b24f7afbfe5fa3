// The peer of the start-up benchmarks: an empty Qt Widgets window, built and
// started the same way as the programs. Prints "shown" once the window is
// shown (Tempolor's benchmark, whose program announces the same moment) and
// "painted" once it has painted for the first time (Tunedeck's benchmark,
// whose program announces its first painted frame).
#include <QApplication>
#include <QTimer>
#include <QWidget>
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    EmptyWindow window;
    window.setFixedSize(550, 500);
    window.show();
    QTimer::singleShot(0, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    return app.exec();
}
