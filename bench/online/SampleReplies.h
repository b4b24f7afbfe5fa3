#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// Reply texts shaped like the update server's answers.
// About `bytes` long, almost all of it one hex-encoded firmware payload.
std::string replyWithLargeFileData(size_t bytes);
// About `bytes` long, made of many small update objects.
std::string replyWithManySmallUpdates(size_t bytes);

// Best time in seconds of `rounds` runs of `work`.
template <typename Work>
double bestSeconds(int rounds, Work&& work)
{
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s < best)
            best = s;
    }
    return best;
}
