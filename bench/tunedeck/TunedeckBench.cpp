// Tunedeck's window against pedal-sim and the reference update server: the
// time from the process start to the window's first painted frame and the
// resident memory 2 s after it, each beside the empty Qt Widgets window
// started the same way in turn with it (goal: at most 1.5 times the empty
// window's median), and the CPU Tunedeck uses while idle with the pedal
// connected and its offer shown (goal: at most 0.1 % of a core).
//
//   bench_tunedeck [--runs N] [--idle-seconds S] [--offscreen]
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
              {QStringLiteral("--socket"), socket, QStringLiteral("--firmware"), QStringLiteral("1.2.0")});
    QProcess server;
    server.start(QStringLiteral(UPDATE_SERVER), {QStringLiteral("--port"), QStringLiteral("0"),
                                                 QStringLiteral("--catalog"), QStringLiteral(EXAMPLE_CATALOG)});
    QByteArray serverOut;
    QElapsedTimer wait;
    wait.start();
    while (!serverOut.contains('\n') && wait.elapsed() < 10000) {
        server.waitForReadyRead(50);
        serverOut += server.readAllStandardOutput();
    }
    const int at = serverOut.indexOf("127.0.0.1:");
    const QByteArray port = at < 0 ? QByteArray() : serverOut.mid(at + 10).trimmed();
    while (!QFile::exists(socket) && wait.elapsed() < 10000)
        QThread::msleep(20);
    if (port.isEmpty() || !QFile::exists(socket)) {
        std::fprintf(stderr, "bench: pedal-sim or update-server did not start\n");
        return 1;
    }
    QFile registry(dir.filePath(QStringLiteral("registry.reg")));
    registry.open(QIODevice::WriteOnly);
    registry.write("Windows Registry Editor Version 5.00\n\n"
                   "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n\"UpdateServer\"=\"127.0.0.1:" +
                   port + "\"\n");
    registry.close();
    env.insert(QStringLiteral("QZ_HID"), QStringLiteral("sim:") + socket);
    env.insert(QStringLiteral("QZ_REGISTRY"), registry.fileName());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    env.insert(QStringLiteral("TUNEDECK_ANNOUNCE"), QStringLiteral("1"));

    const bench::WindowProgram tunedeck{QStringLiteral(TUNEDECK_PROGRAM), {}, env, "tunedeck: shown", {}};
    const bench::Interleaved started = bench::runInterleaved(tunedeck, bench::emptyWindow(env), runs, {});

    bench::WindowProgram settled = tunedeck;
    settled.settledLine = "tunedeck: updates";
    bench::RunOptions idleOptions;
    idleOptions.idleSeconds = idleSeconds;
    const bench::WindowRun idle = bench::runWindow(settled, idleOptions);
    const bench::WindowRun idlePeer = bench::runWindow(bench::emptyWindow(env), idleOptions);

    std::printf("Tunedeck, %d runs in turn with the empty Qt Widgets window (%s)\n", runs, qPrintable(where));
    bool met = bench::printStartAndMemory(started, kRatioGoal);
    met = bench::printIdle("with the pedal connected and its offer shown", idle, idlePeer, idleSeconds,
                           kIdleGoalPercent) &&
          met;

    server.terminate();
    sim.terminate();
    server.waitForFinished(3000);
    sim.waitForFinished(3000);
    return met ? 0 : 2;
}
