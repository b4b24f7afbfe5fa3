// Tempolor's start-up benchmark: time from process start to the window
// shown (painted on the screen) and to connected to metronome-sim (on a
// private JACK server with the dummy driver), beside the time an empty Qt
// Widgets window takes to show when started the same way, and the resident
// memory of both.
//
//   bench_tempolor_startup [--runs N] [--display] [--tempolor PATH] [--baseline PATH]
// Without --display both programs use Qt's offscreen platform. --tempolor
// measures another build of the program; --baseline runs another build
// (an older one) in turn with it, so that both see the same load, and
// prints how the two compare.
#include "bench/common/ProcessTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

struct Run {
    double shownMs = -1;     // the window shown
    double connectedMs = -1; // shown and connected (tempolor only)
    long rssKb = -1;         // once settled
    long jackShmKb = 0;      // of which the JACK server's shared memory
};

// Resident memory, and the part of it that is the JACK server's shared
// memory segments (mapped by every JACK client, the server's own pages).
void residentKb(qint64 pid, Run& run)
{
    QFile f(QStringLiteral("/proc/%1/smaps").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return;
    long total = 0, jack = 0;
    bool inJack = false;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.contains('-')) {
            inJack = line.contains("/dev/shm/jack");
        } else if (line.startsWith("Rss:")) {
            const long kb = line.mid(4).trimmed().split(' ').value(0).toLong();
            total += kb;
            if (inJack)
                jack += kb;
        }
    }
    run.rssKb = total;
    run.jackShmKb = jack;
}

// Starts the program, waits for the lines, and reads its memory.
Run measure(const QString& program, const QProcessEnvironment& env, const QByteArray& shownLine,
            const QByteArray& connectedLine, const QByteArray& settledLine)
{
    Run run;
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    QByteArray out;
    while (t.elapsed() < 15000 && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(5);
        out += p.readAllStandardOutput();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (run.shownMs < 0 && out.contains(shownLine))
            run.shownMs = ms;
        if (!connectedLine.isEmpty() && run.connectedMs < 0 && out.contains(connectedLine))
            run.connectedMs = ms;
        if (out.contains(settledLine))
            break;
    }
    residentKb(p.processId(), run);
    bench::stopProgram(p);
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    bool display = false;
    QString tempolor = QStringLiteral(TEMPOLOR_PROGRAM);
    QString baseline;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--display"))
            display = true;
        else if (args[i] == QLatin1String("--tempolor") && i + 1 < args.size())
            tempolor = args[++i];
        else if (args[i] == QLatin1String("--baseline") && i + 1 < args.size())
            baseline = args[++i];
    }

    QTemporaryDir state;
    const QString server = QStringLiteral("qz-bench-tempolor-ui-%1").arg(QCoreApplication::applicationPid());
    const QString jackScript = QStringLiteral(TEMPOLOR_JACK_SCRIPT);
    if (QProcess::execute(jackScript, {QStringLiteral("start"), server, state.path()}) != 0) {
        std::fprintf(stderr, "bench: the JACK server did not start\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), server);
    env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    env.insert(QStringLiteral("TEMPOLOR_MIDI_API"), QStringLiteral("jack"));
    env.insert(QStringLiteral("TEMPOLOR_ANNOUNCE"), QStringLiteral("1"));
    if (!display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));

    QProcess sim;
    sim.setProcessEnvironment(env);
    sim.setStandardErrorFile(QProcess::nullDevice());
    sim.start(QStringLiteral(METRONOME_SIM), {QStringLiteral("--api"), QStringLiteral("jack")});
    QByteArray simOut;
    QElapsedTimer wait;
    wait.start();
    while (!simOut.contains("ready") && wait.elapsed() < 10000 && sim.state() != QProcess::NotRunning) {
        sim.waitForReadyRead(50);
        simOut += sim.readAllStandardOutput();
    }
    int rc = 0;
    if (!simOut.contains("ready")) {
        std::fprintf(stderr, "bench: metronome-sim did not start\n");
        rc = 1;
    } else {
        std::vector<double> shown, connected, peer, baseShown, baseConnected;
        std::vector<double> rss, ownRss, peerRss;
        // one of each to warm the caches, not counted
        measure(tempolor, env, "tempolor: shown", "tempolor: connected", "tempolor: tempo maps received");
        measure(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "shown", {}, "shown");
        for (int i = 0; i < runs; ++i) {
            const Run a =
                measure(tempolor, env, "tempolor: shown", "tempolor: connected", "tempolor: tempo maps received");
            const Run b = measure(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "shown", {}, "shown");
            shown.push_back(a.shownMs);
            connected.push_back(a.connectedMs);
            rss.push_back(static_cast<double>(a.rssKb));
            ownRss.push_back(static_cast<double>(a.rssKb - a.jackShmKb));
            peer.push_back(b.shownMs);
            peerRss.push_back(static_cast<double>(b.rssKb));
            if (!baseline.isEmpty()) {
                const Run old =
                    measure(baseline, env, "tempolor: shown", "tempolor: connected", "tempolor: tempo maps received");
                baseShown.push_back(old.shownMs);
                baseConnected.push_back(old.connectedMs);
            }
        }
        const double c = bench::median(connected), s = bench::median(shown), e = bench::median(peer);
        std::printf("Tempolor start-up, median of %d runs (%s platform)\n", runs, display ? "display" : "offscreen");
        if (tempolor != QStringLiteral(TEMPOLOR_PROGRAM))
            std::printf("  program: %s\n", qPrintable(tempolor));
        const double shownRatio = e > 0 && s >= 0 ? s / e : -1.0;
        std::printf("  tempolor: window shown                 %8.1f ms\n", s);
        std::printf("  tempolor: shown and connected          %8.1f ms   (target under 500 ms: %s)\n", c,
                    c >= 0 && c < 500 ? "met" : "NOT met");
        std::printf("  empty Qt Widgets window: shown         %8.1f ms\n", e);
        std::printf("  ratio shown / empty window             %8.2f   (target at most 2: %s)\n", shownRatio,
                    shownRatio >= 0 && shownRatio <= 2.0 ? "met" : "NOT met");
        std::printf("  ratio connected / empty window         %8.2f\n", e > 0 ? c / e : -1.0);
        std::printf("  resident memory: tempolor              %8.1f MiB (after the device's tempo maps)\n",
                    bench::median(rss) / 1024.0);
        std::printf("    without the JACK server's shared memory %6.1f MiB\n", bench::median(ownRss) / 1024.0);
        std::printf("  resident memory: empty window          %8.1f MiB\n", bench::median(peerRss) / 1024.0);
        std::printf("  ratio (without JACK's shared memory)   %8.2f\n",
                    bench::median(peerRss) > 0 ? bench::median(ownRss) / bench::median(peerRss) : -1.0);
        if (!baseline.isEmpty()) {
            const double bs = bench::median(baseShown), bc = bench::median(baseConnected);
            std::printf("  baseline %s, run in turn:\n", qPrintable(baseline));
            std::printf("    window shown                         %8.1f ms\n", bs);
            std::printf("    shown and connected                  %8.1f ms\n", bc);
            std::printf("  ratio connected / baseline's connected %8.2f\n", bc > 0 && c >= 0 ? c / bc : -1.0);
        }
        if (c < 0)
            rc = 1;
    }
    sim.terminate();
    sim.waitForFinished(3000);
    QProcess::execute(jackScript, {QStringLiteral("stop"), server, state.path()});
    return rc;
}
