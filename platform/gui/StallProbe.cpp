/*
 * Measures the window thread's worst stall with a precise 10 ms timer: each tick records how much
 * later than expected it came, and End adds the stretch since the last tick before printing the
 * maximum once. Begin and End share one probe, made only when the flag is set and an application
 * exists.
 */
#include "platform/gui/StallProbe.h"

#include "base/EnvironmentFlag.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace platform::gui {

namespace {

constexpr int kTickMs = 10;

struct Probe {
    QTimer timer;
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longest = 0;
    bool begun = false;
    bool ended = false;
};

Probe* probe()
{
    if (!base::environmentFlag("QZ_STALL_PROBE") || !QCoreApplication::instance())
        return nullptr;
    // Lives as long as the application's event loop; left to the process end.
    static Probe* instance = new Probe;
    return instance;
}

} // namespace

void StallProbe::Begin()
{
    Probe* p = probe();
    if (!p || p->begun)
        return;
    p->begun = true;
    p->timer.setTimerType(Qt::PreciseTimer);
    p->timer.setInterval(kTickMs);
    p->clock.start();
    QObject::connect(&p->timer, &QTimer::timeout, [p] {
        const qint64 now = p->clock.elapsed();
        // Lateness is the gap since the previous tick minus the interval: ticks at 20 and 65 ms
        // give 35 ms. lastTick starts at 0, matching the clock started just before.
        p->longest = std::max(p->longest, now - p->lastTick - kTickMs);
        p->lastTick = now;
    });
    p->timer.start();
}

void StallProbe::End()
{
    Probe* p = probe();
    if (!p || !p->begun || p->ended)
        return;
    p->ended = true;
    p->timer.stop();
    // The stretch since the last tick counts too: a close that waited.
    const qint64 now = p->clock.elapsed();
    p->longest = std::max(p->longest, now - p->lastTick - kTickMs);
    std::fprintf(stderr, "window-thread stall: longest %lld ms\n",
                 static_cast<long long>(std::max<qint64>(0, p->longest)));
    std::fflush(stderr);
}

} // namespace platform::gui
