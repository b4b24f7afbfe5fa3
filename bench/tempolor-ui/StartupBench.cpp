// Tempolor's start-up benchmark: time from process start to the window
// shown (painted on the screen) and to connected to metronome-sim (on a
// private JACK server with the dummy driver), beside the time an empty Qt
// Widgets window takes to show when started the same way, and the resident
// memory of both 2 s after their first paint. The two programs start in
// turn, run after run; each figure is printed with its minimum, median and
// maximum and its ratio to the empty window's median of the same run.
//
//   bench_tempolor_startup [--runs N] [--offscreen] [--tempolor PATH] [--baseline PATH]
// The windows are mapped on an X server of the benchmark's own (Xvfb);
// --offscreen uses Qt's offscreen platform instead. --tempolor
// measures another build of the program; --baseline runs another build
// (an older one) in turn with it, so that both see the same load, and
// prints how the two compare.
#include "bench/common/ProcessTiming.h"
#include "bench/common/WindowBench.h"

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
#include <optional>
#include <vector>

namespace {

// Goals: each ratio at most this.
constexpr double kGoalRatio = 1.5;
// Resident memory is read this long after the first paint.
constexpr qint64 kSettleMs = 2000;
constexpr qint64 kGiveUpMs = 15000;

struct Run {
    double shownMs = -1;     // the window shown
    double connectedMs = -1; // shown and connected (tempolor only)
    long rssKb = -1;         // kSettleMs after shown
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

// Starts the program, waits for its lines, reads its memory kSettleMs
// after it was shown (and once connected, when a connected line is asked
// for), and ends it.
Run measure(const QString& program, const QProcessEnvironment& env, const QByteArray& shownLine,
            const QByteArray& connectedLine)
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
    while (t.elapsed() < kGiveUpMs && p.state() != QProcess::NotRunning) {
        p.waitForReadyRead(1);
        out += p.readAllStandardOutput();
        const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
        if (run.shownMs < 0 && out.contains(shownLine))
            run.shownMs = ms;
        if (!connectedLine.isEmpty() && run.connectedMs < 0 && out.contains(connectedLine))
            run.connectedMs = ms;
        const bool connectedDone = connectedLine.isEmpty() || run.connectedMs >= 0;
        if (run.shownMs >= 0 && connectedDone && ms >= run.shownMs + kSettleMs)
            break;
    }
    residentKb(p.processId(), run);
    bench::stopProgram(p);
    return run;
}

using bench::Spread;

const char* verdict(bool met)
{
    return met ? "met" : "NOT met";
}

void printRow(const char* name, const Spread& s, const char* unit, double peerMedian, bool goal)
{
    const double ratio = peerMedian > 0 && s.median >= 0 ? s.median / peerMedian : -1.0;
    std::printf("  %-38s %8.1f %8.1f %8.1f %-3s", name, s.min, s.median, s.max, unit);
    if (peerMedian > 0)
        std::printf("  ratio %5.2f", ratio);
    if (goal)
        std::printf("  (goal at most %.1f: %s)", kGoalRatio, verdict(ratio >= 0 && ratio <= kGoalRatio));
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::BenchArguments arguments = bench::parseBenchArguments(app.arguments());
    const int runs = arguments.runs;
    QString tempolor = QStringLiteral(TEMPOLOR_PROGRAM);
    QString baseline;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tempolor") && i + 1 < args.size())
            tempolor = args[++i];
        else if (args[i] == QLatin1String("--baseline") && i + 1 < args.size())
            baseline = args[++i];
    }

    std::optional<bench::PrivateDisplay> display;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString where;
    if (!bench::choosePlatform(arguments, display, env, where))
        return 1;

    QTemporaryDir state;
    const QString server = QStringLiteral("qz-bench-tempolor-ui-%1").arg(QCoreApplication::applicationPid());
    const QString jackScript = QStringLiteral(TEMPOLOR_JACK_SCRIPT);
    if (QProcess::execute(jackScript, {QStringLiteral("start"), server, state.path()}) != 0) {
        std::fprintf(stderr, "bench: the JACK server did not start\n");
        return 1;
    }
    env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), server);
    env.insert(QStringLiteral("JACK_NO_AUDIO_RESERVATION"), QStringLiteral("1"));
    env.insert(QStringLiteral("TEMPOLOR_MIDI_API"), QStringLiteral("jack"));
    env.insert(QStringLiteral("TEMPOLOR_ANNOUNCE"), QStringLiteral("1"));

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
        std::vector<double> shown, connected, perRun, peer, baseShown, baseConnected;
        std::vector<double> rss, ownRss, peerRss;
        const QByteArray tShown = "tempolor: shown", tConnected = "tempolor: connected";
        // one of each to warm the caches, not counted
        measure(tempolor, env, tShown, tConnected);
        measure(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "shown", {});
        for (int i = 0; i < runs; ++i) {
            // With a baseline the two builds swap places every other run,
            // around the empty window: here whichever starts right after
            // the empty window is shown some 15 ms later.
            const bool swapped = !baseline.isEmpty() && i % 2 == 1;
            Run a, old;
            if (swapped)
                old = measure(baseline, env, tShown, tConnected);
            else
                a = measure(tempolor, env, tShown, tConnected);
            const Run b = measure(QStringLiteral(EMPTY_WINDOW_PROGRAM), env, "shown", {});
            if (swapped)
                a = measure(tempolor, env, tShown, tConnected);
            else if (!baseline.isEmpty())
                old = measure(baseline, env, tShown, tConnected);
            shown.push_back(a.shownMs);
            connected.push_back(a.connectedMs);
            perRun.push_back(a.shownMs > 0 && a.connectedMs >= 0 ? a.connectedMs / a.shownMs : -1.0);
            rss.push_back(a.rssKb >= 0 ? static_cast<double>(a.rssKb) / 1024.0 : -1.0);
            ownRss.push_back(a.rssKb >= 0 ? static_cast<double>(a.rssKb - a.jackShmKb) / 1024.0 : -1.0);
            peer.push_back(b.shownMs);
            peerRss.push_back(b.rssKb >= 0 ? static_cast<double>(b.rssKb) / 1024.0 : -1.0);
            if (!baseline.isEmpty()) {
                baseShown.push_back(old.shownMs);
                baseConnected.push_back(old.connectedMs);
            }
        }
        const Spread s = bench::spreadOf(shown), c = bench::spreadOf(connected), e = bench::spreadOf(peer);
        const Spread r = bench::spreadOf(rss), ro = bench::spreadOf(ownRss), re = bench::spreadOf(peerRss),
                     pr = bench::spreadOf(perRun);
        std::printf("Tempolor start-up, %d runs in turn with the empty window (%s)\n", runs, qPrintable(where));
        if (tempolor != QStringLiteral(TEMPOLOR_PROGRAM))
            std::printf("  program: %s\n", qPrintable(tempolor));
        std::printf("  %-38s %8s %8s %8s\n", "", "min", "median", "max");
        printRow("empty Qt Widgets window: shown", e, "ms", -1, false);
        printRow("tempolor: window shown", s, "ms", e.median, true);
        printRow("tempolor: shown and connected", c, "ms", e.median, false);
        // The worst run's own figures: a fast window with a connection of
        // ordinary length reads differently from a slow connection.
        size_t worst = 0;
        for (size_t i = 0; i < perRun.size(); ++i)
            if (perRun[i] > perRun[worst])
                worst = i;
        std::printf("  %-38s %8.2f %8.2f %8.2f      worst run %.2f, shown %.1f ms, connected %.1f ms"
                    "  (goal at most %.1f in every run: %s)\n",
                    "connected / shown, per run", pr.min, pr.median, pr.max, pr.max,
                    perRun.empty() ? -1.0 : shown[worst], perRun.empty() ? -1.0 : connected[worst], kGoalRatio,
                    verdict(pr.max >= 0 && pr.max <= kGoalRatio &&
                            std::count_if(perRun.begin(), perRun.end(), [](double x) { return x < 0; }) == 0));
        printRow("resident 2 s after shown: empty window", re, "MiB", -1, false);
        printRow("tempolor, without JACK's shared memory", ro, "MiB", re.median, true);
        printRow("tempolor, all of it", r, "MiB", re.median, false);
        if (!baseline.isEmpty()) {
            const double bs = bench::median(baseShown), bc = bench::median(baseConnected);
            std::printf("  baseline %s, run in turn:\n", qPrintable(baseline));
            std::printf("    window shown                         %8.1f ms\n", bs);
            std::printf("    shown and connected                  %8.1f ms\n", bc);
            std::printf("  ratio connected / baseline's connected %8.2f\n",
                        bc > 0 && c.median >= 0 ? c.median / bc : -1.0);
        }
        if (c.median < 0)
            rc = 1;
    }
    sim.terminate();
    sim.waitForFinished(3000);
    QProcess::execute(jackScript, {QStringLiteral("stop"), server, state.path()});
    return rc;
}
