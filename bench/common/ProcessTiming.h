#pragma once
// Pieces the start-up benchmarks share: ending a measured program and the
// median of repeated figures.
#include <QProcess>

#include <algorithm>
#include <vector>

namespace bench {

// Asks the program to end, then kills it if it does not within 3 s.
inline void stopProgram(QProcess& p)
{
    p.terminate();
    if (!p.waitForFinished(3000)) {
        p.kill();
        p.waitForFinished(2000);
    }
}

// The median of the figures that were measured (negative ones were not).
inline double median(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace bench
