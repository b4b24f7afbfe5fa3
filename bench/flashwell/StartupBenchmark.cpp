// Flashwell's window: the time from the process start to its first painted
// frame and the resident memory 2 s after it, each beside the empty Qt
// Widgets window started the same way in turn with it (goal: at most 1.5
// times the empty window's median), and the CPU Flashwell uses while idle
// with a firmware file open and pedal-sim's bootloader connected (goal: at
// most 0.1 % of a core).
//
//   bench_flashwell_startup [--runs N] [--idle-seconds S] [--offscreen]
// The windows are mapped on an X server of the benchmark's own (Xvfb);
// --offscreen uses Qt's offscreen platform instead.
#include "bench/common/WindowBench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr double kRatioGoal = 1.5;
constexpr double kIdleGoalPercent = 0.1;
// Long enough for the device to be found and read, and the page to settle.
constexpr int kSettleMs = 3000;

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchArguments arguments = bench::parseBenchArguments(app.arguments());
    std::optional<bench::PrivateDisplay> display;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString where;
    if (!bench::choosePlatform(arguments, display, env, where))
        return 1;
    const int runs = arguments.runs, idleSeconds = arguments.idleSeconds;

    QTemporaryDir dir;
    const QString socket = dir.filePath(QStringLiteral("pedal.sock"));
    QProcess sim;
    sim.setStandardOutputFile(QProcess::nullDevice());
    sim.start(QStringLiteral(PEDAL_SIM),
              {QStringLiteral("--socket"), socket, QStringLiteral("--mode"), QStringLiteral("update"),
               QStringLiteral("--firmware"), QStringLiteral("1.2.0")});
    const QString image = dir.filePath(QStringLiteral("image.bin"));
    const QString firmware = dir.filePath(QStringLiteral("firmware.sfu"));
    QFile imageFile(image);
    imageFile.open(QIODevice::WriteOnly);
    imageFile.write(QByteArray(64 * 1024, '\x5a'));
    imageFile.close();
    const int packed = QProcess::execute(QStringLiteral(SFUTOOL),
                                         {QStringLiteral("pack"), QStringLiteral("--vid"), QStringLiteral("2368"),
                                          QStringLiteral("--pid"), QStringLiteral("8002"), QStringLiteral("--name"),
                                          QStringLiteral("Tuner Pedal"), QStringLiteral("--version"),
                                          QStringLiteral("1.4.0"), image, firmware});
    QElapsedTimer wait;
    wait.start();
    while (!QFile::exists(socket) && wait.elapsed() < 10000)
        QThread::msleep(20);
    if (packed != 0 || !QFile::exists(socket)) {
        std::fprintf(stderr, "bench: pedal-sim did not start or the firmware file was not made\n");
        return 1;
    }
    env.insert(QStringLiteral("FLASHWELL_ANNOUNCE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QZ_INSTANCE_TAG"), QStringLiteral("bench-%1").arg(QCoreApplication::applicationPid()));
    env.insert(QStringLiteral("QZ_REGISTRY"), dir.filePath(QStringLiteral("registry.reg")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    env.insert(QStringLiteral("QZ_HID"), QStringLiteral("sim:") + socket);

    const bench::WindowProgram flashwell{QStringLiteral(FLASHWELL_PROGRAM), {}, env, "flashwell: shown", {}};
    const bench::Interleaved started = bench::runInterleaved(flashwell, bench::emptyWindow(env), runs, {});

    // Idle with the file open: the worker watches the pedal.
    bench::WindowProgram watching = flashwell;
    watching.arguments = {firmware};
    bench::RunOptions idleOptions;
    idleOptions.residentAfterMs = kSettleMs;
    idleOptions.idleSeconds = idleSeconds;
    const bench::WindowRun idle = bench::runWindow(watching, idleOptions);
    const bench::WindowRun idlePeer = bench::runWindow(bench::emptyWindow(env), idleOptions);

    std::printf("Flashwell, %d runs in turn with the empty Qt Widgets window (%s)\n", runs, qPrintable(where));
    bool met = bench::printStartAndMemory(started, kRatioGoal);
    met = bench::printIdle("with a firmware file open and the pedal's bootloader connected", idle, idlePeer,
                           idleSeconds, kIdleGoalPercent) &&
          met;

    sim.terminate();
    sim.waitForFinished(3000);
    return met ? 0 : 2;
}
