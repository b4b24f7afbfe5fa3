// Flashwell's start-up: time from starting the program to its first
// presented frame ("flashwell: shown"), beside an empty Qt Widgets window
// started the same way (target: at most twice the empty window's time).
//
//   bench_flashwell_startup [--runs N] [--display]
// Without --display both programs use Qt's offscreen platform.
#include "bench/common/ProcessTiming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Milliseconds until `line` appears on the program's output; -1 on failure.
double shownAfter(const QString& program, const QProcessEnvironment& env, const QByteArray& line)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(program, {});
    double shown = -1;
    QByteArray out;
    while (shown < 0 && timer.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(50);
        out += p.readAllStandardOutput();
        if (out.contains(line))
            shown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    bench::stopProgram(p);
    return shown;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 11;
    bool display = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--display") == 0)
            display = true;
    }
    QTemporaryDir dir;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("FLASHWELL_ANNOUNCE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QZ_INSTANCE_TAG"), QStringLiteral("bench-%1").arg(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("QZ_REGISTRY"), dir.filePath(QStringLiteral("registry.reg")));
    env.insert(QStringLiteral("QZ_HID"), QStringLiteral("sim:") + dir.filePath(QStringLiteral("no-pedal.sock")));

    // One start of each first, to warm the caches.
    shownAfter(QStringLiteral(FLASHWELL_PROGRAM), env, "flashwell: shown");
    shownAfter(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "painted");
    std::vector<double> flashwell, empty;
    for (int i = 0; i < runs; ++i) {
        flashwell.push_back(shownAfter(QStringLiteral(FLASHWELL_PROGRAM), env, "flashwell: shown"));
        empty.push_back(shownAfter(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "painted"));
    }
    if (std::count(flashwell.begin(), flashwell.end(), -1.0) || std::count(empty.begin(), empty.end(), -1.0)) {
        std::fprintf(stderr, "bench: a program did not show its window\n");
        return 1;
    }
    const double f = bench::median(flashwell), e = bench::median(empty);
    std::printf("start to first presented frame (median of %d, %s):\n", runs, display ? "display" : "offscreen");
    std::printf("  flashwell                  %8.1f ms\n", f);
    std::printf("  empty Qt Widgets window    %8.1f ms\n", e);
    std::printf("  ratio                      %8.2f   (target at most 2: %s)\n", f / e, f <= 2 * e ? "met" : "MISSED");
    return f <= 2 * e ? 0 : 2;
}
