// Tunedeck's start-up and idle benchmark. Against pedal-sim and the
// reference update server it measures the time from process start to the
// window's first painted frame and the resident memory, beside an empty Qt
// Widgets window started the same way and timed to its first paint as well
// (goal: at most twice both), and the CPU Tunedeck uses while idle with a
// pedal connected (goal: at most 1 % of a core).
//
//   bench_tunedeck [--runs N] [--idle-seconds S] [--display]
// Without --display both programs use Qt's offscreen platform.
#include "bench/common/ProcessTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long residentKb(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// CPU time a process's threads have run, in nanoseconds, from the
// scheduler's own accounting (/proc/PID/task/TID/schedstat): exact, where the
// user and system times of /proc/PID/stat are sampled at each 10 ms tick and
// so over- or under-count a program that wakes briefly 50 times a second.
long long cpuNs(qint64 pid)
{
    long long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    const QStringList tids = tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (tids.isEmpty())
        return -1;
    for (const QString& tid : tids) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

struct Run {
    double shownMs = -1;
    long shownKb = -1;   // resident memory at the first frame
    long offeredKb = -1; // after the pedal's offer is on the page (Tunedeck)
    double idleCpuPercent = -1;
};

Run measure(const QString& program, const QProcessEnvironment& env, const QByteArray& shownLine,
            const QByteArray& settledLine, int idleSeconds)
{
    Run run;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    QByteArray out;
    bool settled = false;
    while (t.elapsed() < 20000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(2);
        out += p.readAllStandardOutput();
        if (run.shownMs < 0 && out.contains(shownLine)) {
            run.shownMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
            run.shownKb = residentKb(p.processId());
        }
        if (run.shownMs >= 0 && out.contains(settledLine)) {
            settled = true;
            break;
        }
    }
    if (settled && !settledLine.isEmpty()) {
        QThread::msleep(500); // the page redrawn and the poll's texts shown
        run.offeredKb = residentKb(p.processId());
        if (idleSeconds > 0) {
            const long long before = cpuNs(p.processId());
            QElapsedTimer idle;
            idle.start();
            QThread::sleep(static_cast<unsigned long>(idleSeconds));
            const long long after = cpuNs(p.processId());
            if (before >= 0 && after >= before)
                run.idleCpuPercent =
                    100.0 * static_cast<double>(after - before) / static_cast<double>(idle.nsecsElapsed());
        }
    }
    bench::stopProgram(p);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 7;
    int idleSeconds = 10;
    bool display = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--idle-seconds") && i + 1 < args.size())
            idleSeconds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--display"))
            display = true;
    }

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

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QZ_HID"), QStringLiteral("sim:") + socket);
    env.insert(QStringLiteral("QZ_REGISTRY"), registry.fileName());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.path());
    env.insert(QStringLiteral("TUNEDECK_ANNOUNCE"), QStringLiteral("1"));
    if (!display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    // one of each to warm the caches, not counted
    measure(QStringLiteral(TUNEDECK_PROGRAM), env, "tunedeck: shown", "tunedeck: updates", 0);
    measure(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "painted", {}, 0);
    std::vector<double> shown, shownKb, offeredKb, peer, peerKb;
    for (int i = 0; i < runs; ++i) {
        const Run a = measure(QStringLiteral(TUNEDECK_PROGRAM), env, "tunedeck: shown", "tunedeck: updates", 0);
        const Run b = measure(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "painted", {}, 0);
        shown.push_back(a.shownMs);
        shownKb.push_back(static_cast<double>(a.shownKb));
        offeredKb.push_back(static_cast<double>(a.offeredKb));
        peer.push_back(b.shownMs);
        peerKb.push_back(static_cast<double>(b.shownKb));
    }
    const Run idle =
        measure(QStringLiteral(TUNEDECK_PROGRAM), env, "tunedeck: shown", "tunedeck: updates", idleSeconds);

    const double s = bench::median(shown), e = bench::median(peer);
    const double m = bench::median(shownKb), mo = bench::median(offeredKb), pm = bench::median(peerKb);
    std::printf("Tunedeck start-up, median of %d runs (%s platform)\n", runs, display ? "display" : "offscreen");
    std::printf("  tunedeck: first frame painted            %8.1f ms\n", s);
    std::printf("  empty Qt Widgets window: first paint     %8.1f ms\n", e);
    std::printf("  ratio (goal at most 2)                   %8.2f   %s\n", e > 0 ? s / e : -1.0,
                e > 0 && s / e <= 2.0 ? "met" : "NOT met");
    std::printf("  resident memory: tunedeck at first frame %8.1f MiB\n", m / 1024.0);
    std::printf("  resident memory: with the pedal's offer  %8.1f MiB\n", mo / 1024.0);
    std::printf("  resident memory: empty window            %8.1f MiB\n", pm / 1024.0);
    std::printf("  ratio with the offer (goal at most 2)    %8.2f   %s\n", pm > 0 ? mo / pm : -1.0,
                pm > 0 && mo / pm <= 2.0 ? "met" : "NOT met");
    std::printf("Idle with a pedal connected, %d s\n", idleSeconds);
    std::printf("  tunedeck CPU                             %8.2f %% of a core   (goal at most 1 %%: %s)\n",
                idle.idleCpuPercent, idle.idleCpuPercent >= 0 && idle.idleCpuPercent <= 1.0 ? "met" : "NOT met");

    server.terminate();
    sim.terminate();
    server.waitForFinished(3000);
    sim.waitForFinished(3000);
    return s < 0 || idle.idleCpuPercent < 0 ? 1 : 0;
}
