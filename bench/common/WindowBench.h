#pragma once
// What the window benchmarks share: a private X server to map the windows
// on, starting a program and timing it to its first painted frame, its
// resident memory a while after that, the CPU it uses while idle (from the
// scheduler's own accounting), and printing each figure with its spread and
// its ratio to the empty Qt Widgets window measured in the same run.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace bench {

// The smallest, middle and largest of the figures measured (negative ones
// were not measured and are left out).
struct Spread {
    double min = -1, median = -1, max = -1;
    int count = 0;
};
Spread spreadOf(std::vector<double> values);

// An X server of the benchmark's own (Xvfb), so that every window is mapped
// and painted as on a desktop, the same for each program.
class PrivateDisplay {
public:
    // Starts Xvfb; name() is empty when it could not be started.
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    QString name() const { return m_name; }

private:
    QProcess m_server;
    QString m_name;
};

// The command line every window benchmark takes:
//   [--runs N] [--idle-seconds S] [--offscreen]
struct BenchArguments {
    int runs = 21;
    int idleSeconds = 30;
    bool offscreen = false; // Qt's offscreen platform instead of Xvfb
};
BenchArguments parseBenchArguments(const QStringList& arguments);

// Where the windows are shown: on a private display (started into
// `display`) or offscreen, set in `environment`. False, said on standard
// error, when Xvfb does not start. `where` names it for the report.
bool choosePlatform(const BenchArguments& arguments, std::optional<PrivateDisplay>& display,
                    QProcessEnvironment& environment, QString& where);

struct WindowProgram {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    QByteArray shownLine;   // printed once the first frame is painted
    QByteArray settledLine; // printed once the program has done its start's work (optional)
};

struct WindowRun {
    double shownMs = -1;     // process start to the first painted frame
    long residentKb = -1;    // resident memory `residentAfterMs` after the first frame
    double idlePercent = -1; // CPU while idle, in percent of one core
    QByteArray output;       // what the program printed
};

struct RunOptions {
    int residentAfterMs = 2000;
    // Idle measurement: once settled (or right after the resident memory
    // when the program has no settled line), this long.
    int idleSeconds = 0;
    int timeoutMs = 20000;
};

// Starts the program, times it to its shown line, reads its memory and, when
// asked, its idle CPU; then ends it.
WindowRun runWindow(const WindowProgram& program, const RunOptions& options);

// The peer: the empty Qt Widgets window, started with `environment`.
WindowProgram emptyWindow(const QProcessEnvironment& environment);

// `runs` starts of the program and of the peer in turn (after one of each
// not counted, to warm the caches), so that both see the same load.
struct Interleaved {
    std::vector<WindowRun> own, peer;
};
Interleaved runInterleaved(const WindowProgram& own, const WindowProgram& peer, int runs, const RunOptions& options);

// Prints the first-paint and resident-memory rows of the runs against the
// peer's. Answers whether both meet `goal` (ratio of the medians).
bool printStartAndMemory(const Interleaved& runs, double goal);

// The idle rows: the program's CPU and the peer's while idle, the
// program's against `goalPercent` of one core. Answers met.
bool printIdle(const char* how, const WindowRun& own, const WindowRun& peer, int seconds, double goalPercent);

// CPU time each thread of a process has run, in nanoseconds, by thread id;
// empty when the process is gone.
std::map<QString, long long> threadCpuNanoseconds(qint64 pid);
// CPU time the threads run between two such readings: each thread's own
// difference, a thread that started meanwhile counted whole. A thread that
// ended meanwhile is left out (Qt's pooled threads end after 30 s idle, and
// their time would otherwise go negative).
long long cpuBetween(const std::map<QString, long long>& before, const std::map<QString, long long>& after);
long residentKilobytes(qint64 pid);

// One table row: the program's figures and the peer's, the ratio of the
// medians and whether it meets `goal` (ratio at most goal). Answers met.
bool printRatioRow(const char* what, const char* unit, const Spread& own, const Spread& peer, double goal);
// A row of figures with an absolute goal (at most `goal`). Answers met.
bool printGoalRow(const char* what, const char* unit, const Spread& own, double goal);

} // namespace bench
