/*
 * Carries out the window benchmarks' measuring and reporting. choosePlatform sets up either Qt's
 * offscreen platform or a private Xvfb display. runInterleaved alternates runWindow between the
 * program and the empty-window peer. runWindow times a process to its shown line, then reads its
 * resident memory from /proc and, when asked, its idle CPU from per-thread scheduler figures. The
 * report functions turn each list of runs into a Spread and print rows against a ratio or an
 * absolute goal; a negative figure means not measured everywhere.
 */
#include "bench/common/WindowBench.h"

#include "bench/common/ProcessTiming.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace bench {

Spread spreadOf(std::vector<double> values)
{
    // Unmeasured, negative figures go first, so count, min and max cover only real measurements.
    values.erase(std::remove_if(values.begin(), values.end(), [](double x) { return x < 0; }), values.end());
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    s.min = values.front();
    s.max = values.back();
    // The upper middle is taken: with 4 sorted values this is values[2], not the mean of the
    // middle two.
    s.median = values[values.size() / 2];
    s.count = static_cast<int>(values.size());
    return s;
}

PrivateDisplay::PrivateDisplay()
{
    // A display number of its own; the server's socket says it is up.
    for (int attempt = 0; attempt < 20 && m_name.isEmpty(); ++attempt) {
        // Candidates run from 100 to 899, moving by 7 each attempt. For example, pid 1000 gives
        // 100 + 1000 % 800 = 300, then 307, then 314.
        const int number = 100 + static_cast<int>((QCoreApplication::applicationPid() + attempt * 7) % 800);
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        // An existing socket means that display number is already in use, so the attempt is
        // skipped.
        if (QFile::exists(socket))
            continue;
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral(":%1").arg(number), QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        // If Xvfb cannot be started at all, the constructor gives up at once and leaves m_name
        // empty.
        if (!m_server.waitForStarted(5000))
            return;
        QElapsedTimer wait;
        wait.start();
        // Polls every 10 ms, for up to 5 s, for the socket to appear, and stops early if Xvfb has
        // exited.
        while (!QFile::exists(socket) && wait.elapsed() < 5000 && m_server.state() == QProcess::Running)
            QThread::msleep(10);
        // The display needs both the socket and a running server. Otherwise this server is stopped
        // and the loop tries the next number, up to 20 attempts in all.
        if (QFile::exists(socket) && m_server.state() == QProcess::Running)
            m_name = QStringLiteral(":%1").arg(number);
        else
            stopProgram(m_server);
    }
}

PrivateDisplay::~PrivateDisplay()
{
    if (m_server.state() != QProcess::NotRunning)
        stopProgram(m_server);
}

BenchArguments parseBenchArguments(const QStringList& arguments)
{
    BenchArguments parsed;
    // Starts at 1 to skip the program name. A flag at the very end with no value is ignored, and a
    // value of 0, below 1 or not a number (toInt gives 0) becomes 1.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--runs") && i + 1 < arguments.size())
            parsed.runs = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--idle-seconds") && i + 1 < arguments.size())
            parsed.idleSeconds = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QLatin1String("--offscreen"))
            parsed.offscreen = true;
    }
    return parsed;
}

bool choosePlatform(const BenchArguments& arguments, std::optional<PrivateDisplay>& display,
                    QProcessEnvironment& environment, QString& where)
{
    if (arguments.offscreen) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        where = QStringLiteral("offscreen platform");
        return true;
    }
    // The display is built inside the caller's optional, so the Xvfb server runs as long as the
    // caller keeps it, beyond this call.
    display.emplace();
    if (display->name().isEmpty()) {
        std::fprintf(stderr, "bench: Xvfb did not start (or use --offscreen)\n");
        return false;
    }
    environment.insert(QStringLiteral("DISPLAY"), display->name());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    where = QStringLiteral("Xvfb ") + display->name();
    return true;
}

long residentKilobytes(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // A line reads like "VmRSS:   1234 kB". After the 6-character tag it is trimmed, and its first
    // space-separated field is the kilobytes.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// From /proc/PID/task/TID/schedstat: exact, where the user and system
// times of /proc/PID/stat are sampled at each clock tick and so over- or
// under-count a program that wakes briefly many times a second.
std::map<QString, long long> threadCpuNanoseconds(qint64 pid)
{
    std::map<QString, long long> times;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // A thread that ends between listing and opening fails the open and is simply left out.
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (f.open(QIODevice::ReadOnly))
            times[tid] = f.readAll().split(' ').value(0).toLongLong();
    }
    return times;
}

long long cpuBetween(const std::map<QString, long long>& before, const std::map<QString, long long>& after)
{
    long long total = 0;
    for (const auto& [tid, ns] : after) {
        const auto earlier = before.find(tid);
        // Example: before {a: 100}, after {a: 150, b: 40} gives 50 + 40 = 90.
        total += ns - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

WindowRun runWindow(const WindowProgram& program, const RunOptions& options)
{
    WindowRun run;
    QProcess p;
    p.setProcessEnvironment(program.environment);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    // The timer starts before the process does, so shownMs includes the process's own start-up.
    t.start();
    p.start(program.program, program.arguments);
    // Reads what the program printed until `line` shows or `untilMs`.
    const auto waitFor = [&](const QByteArray& line, qint64 untilMs) {
        // The loop ends on the line, on the deadline, or when the process ends. untilMs counts on
        // `t`, from the start.
        while (!run.output.contains(line) && t.elapsed() < untilMs && p.state() != QProcess::NotRunning) {
            p.waitForReadyRead(5); // returns as soon as something was printed
            run.output += p.readAllStandardOutput();
        }
        return run.output.contains(line);
    };
    if (waitFor(program.shownLine, options.timeoutMs)) {
        // nsecsElapsed keeps sub-millisecond precision in the figure.
        run.shownMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // Asleep meanwhile, so that the benchmark takes no CPU from the program.
        QThread::msleep(static_cast<unsigned long>(options.residentAfterMs));
        run.output += p.readAllStandardOutput();
        run.residentKb = residentKilobytes(p.processId());
        const bool settled =
            program.settledLine.isEmpty() || waitFor(program.settledLine, t.elapsed() + options.timeoutMs);
        if (options.idleSeconds > 0 && settled && p.state() == QProcess::Running) {
            const auto before = threadCpuNanoseconds(p.processId());
            QElapsedTimer idle;
            idle.start();
            QThread::sleep(static_cast<unsigned long>(options.idleSeconds));
            const auto after = threadCpuNanoseconds(p.processId());
            // Both readings need threads and a process that is still running; otherwise
            // idlePercent stays -1.
            if (!before.empty() && !after.empty() && p.state() == QProcess::Running)
                run.idlePercent =
                    100.0 * static_cast<double>(cpuBetween(before, after)) / static_cast<double>(idle.nsecsElapsed());
            run.output += p.readAllStandardOutput();
        }
    }
    // Reached on every path, including a timeout, so no measured program is left running.
    stopProgram(p);
    return run;
}

WindowProgram emptyWindow(const QProcessEnvironment& environment)
{
    // The settled line is empty, so the idle measurement follows right after the resident memory.
    // "painted" is the line EmptyWindow prints on its first paint.
    return {QStringLiteral(EMPTY_WINDOW_PROGRAM), {}, environment, QByteArrayLiteral("painted"), {}};
}

Interleaved runInterleaved(const WindowProgram& own, const WindowProgram& peer, int runs, const RunOptions& options)
{
    runWindow(own, options);
    runWindow(peer, options);
    Interleaved result;
    for (int i = 0; i < runs; ++i) {
        result.own.push_back(runWindow(own, options));
        result.peer.push_back(runWindow(peer, options));
    }
    return result;
}

bool printStartAndMemory(const Interleaved& runs, double goal)
{
    const auto spreads = [](const std::vector<WindowRun>& list, auto field) {
        std::vector<double> values;
        for (const WindowRun& r : list)
            values.push_back(field(r));
        return spreadOf(values);
    };
    const auto shown = [](const WindowRun& r) { return r.shownMs; };
    // Converts kB to MiB but keeps -1 for unmeasured runs, so spreadOf drops them; 20480 kB gives
    // 20.0.
    const auto resident = [](const WindowRun& r) { return r.residentKb < 0 ? -1.0 : r.residentKb / 1024.0; };
    const bool startMet = printRatioRow("window mapped and first painted, from the process start", "ms",
                                        spreads(runs.own, shown), spreads(runs.peer, shown), goal);
    const bool memoryMet = printRatioRow("resident memory 2 s after the first paint", "MiB",
                                         spreads(runs.own, resident), spreads(runs.peer, resident), goal);
    // Both rows are computed before the results are combined, so the memory row prints even when
    // the start row fails.
    return startMet && memoryMet;
}

bool printIdle(const char* how, const WindowRun& own, const WindowRun& peer, int seconds, double goalPercent)
{
    // A -1, unmeasured figure never counts as met, even though it lies below the goal.
    const bool met = own.idlePercent >= 0 && own.idlePercent <= goalPercent;
    std::printf("  idle for %d s %s\n", seconds, how);
    std::printf("    program    %9.3f %% of a core   (goal at most %.1f %%: %s)\n", own.idlePercent, goalPercent,
                met ? "met" : "NOT met");
    std::printf("    empty      %9.3f %% of a core\n", peer.idlePercent);
    if (own.idlePercent < 0)
        std::printf("    not measured (the program did not settle, or ended); it printed:\n%s\n",
                    own.output.right(2000).constData());
    return met;
}

namespace {

void printSpread(const char* who, const char* unit, const Spread& s)
{
    std::printf("    %-10s %9.2f %9.2f %9.2f %s  (%d runs)\n", who, s.min, s.median, s.max, unit, s.count);
}

} // namespace

bool printRatioRow(const char* what, const char* unit, const Spread& own, const Spread& peer, double goal)
{
    // The ratio is -1 when either median is unmeasured or zero. For example, 120 ms against 100 ms
    // gives 1.20, which meets a goal of 1.5.
    const double ratio = own.median > 0 && peer.median > 0 ? own.median / peer.median : -1;
    const bool met = ratio > 0 && ratio <= goal;
    std::printf("  %s             min    median       max\n", what);
    printSpread("program", unit, own);
    printSpread("empty", unit, peer);
    // min/min and max/max are printed for information only; met depends only on the medians.
    std::printf("    ratio of the medians %.2f (min/min %.2f, max/max %.2f)   goal at most %.2f: %s\n", ratio,
                peer.min > 0 ? own.min / peer.min : -1.0, peer.max > 0 ? own.max / peer.max : -1.0, goal,
                met ? "met" : "NOT met");
    return met;
}

bool printGoalRow(const char* what, const char* unit, const Spread& own, double goal)
{
    // Each run must be within the goal, since max is compared, so one slow run fails the row; no
    // runs fails it as well.
    const bool met = own.count > 0 && own.max <= goal;
    std::printf("  %s             min    median       max\n", what);
    printSpread("program", unit, own);
    std::printf("    every run at most %.2f %s: %s\n", goal, unit, met ? "met" : "NOT met");
    return met;
}

} // namespace bench
