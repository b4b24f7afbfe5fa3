// Writes a 256 KB firmware image into the in-process simulated pedal.
//
// 1. Unpaced: the updater's CPU time per frame and for the whole image
//    (target: under 50 ms). The simulator runs in the same thread, so the
//    time spent inside the bus calls is measured and taken off.
// 2. Paced: the bus lets one output report through per millisecond, as a
//    full-speed interrupt endpoint does. The total time must stay within 5%
//    of frame count x 1 ms.
#include "bench/flashwell/BenchBus.h"
#include "flashwell/SfuFile.h"
#include "flashwell/UpdaterDevice.h"
#include "sim/pedal/InProcessPedalBus.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace {

using flashwell_bench::BenchBus;
using flashwell_bench::Clock;
using flashwell_bench::threadCpuMs;

} // namespace

int main()
{
    constexpr std::size_t kImageSize = 256 * 1024;
    constexpr int kRounds = 20;
    constexpr double kCpuTargetMs = 50.0;

    std::vector<std::uint8_t> image(kImageSize);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + (i >> 10));
    auto file = flashwell::packSfu({0x2368, 0x8002, "Tuner Pedal", {1, 0, 0}}, image);
    std::string path =
        (std::filesystem::temp_directory_path() / ("bench-flashwell-" + std::to_string(::getpid()) + ".sfu")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

    sim::PedalOptions options;
    options.updateMode = true;
    auto pedal = std::make_shared<sim::SharedPedal>(options);
    auto bus = std::make_shared<BenchBus>(std::make_shared<sim::InProcessPedalBus>(pedal));
    flashwell::UpdaterDevice device(bus);
    bool ok = device.openByIdentity("vid_2368&pid_8002") && device.load(path);
    std::filesystem::remove(path);
    if (!ok) {
        std::fprintf(stderr, "bench: cannot open the simulated pedal or load the image\n");
        return 1;
    }

    // Unpaced: best of several rounds, as the least disturbed one.
    double bestTotal = 1e9, bestUpdater = 1e9;
    long frames = 0;
    for (int round = 0; round < kRounds; ++round) {
        bus->reset(false);
        double start = threadCpuMs();
        if (!device.writeImage()) {
            std::fprintf(stderr, "bench: write failed\n");
            return 1;
        }
        double total = threadCpuMs() - start;
        double updater = total - bus->insideMs();
        frames = bus->frames();
        if (updater < bestUpdater) {
            bestUpdater = updater;
            bestTotal = total;
        }
    }
    std::printf("256 KB image: %ld output frames (%zu pages)\n", frames, kImageSize / 1024);
    std::printf("updater CPU, whole image:      %8.3f ms   (target %.0f ms, ratio %.3f)\n", bestUpdater, kCpuTargetMs,
                bestUpdater / kCpuTargetMs);
    std::printf("updater CPU per frame:         %8.3f us\n", bestUpdater * 1000.0 / static_cast<double>(frames));
    std::printf("with the in-process simulator: %8.3f ms   (%.3f us per frame)\n", bestTotal,
                bestTotal * 1000.0 / static_cast<double>(frames));

    // Paced at one frame per millisecond.
    bus->reset(true);
    auto start = Clock::now();
    if (!device.writeImage()) {
        std::fprintf(stderr, "bench: paced write failed\n");
        return 1;
    }
    double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    double limit = static_cast<double>(bus->frames());
    double ratio = wall / limit;
    std::printf("paced, 1 frame per ms: total %9.1f ms, frame count x 1 ms = %9.1f ms, ratio %.4f (%s 1.05)\n", wall,
                limit, ratio, ratio <= 1.05 ? "within" : "OVER");
    bool met = bestUpdater < kCpuTargetMs && ratio <= 1.05;
    std::printf("%s\n", met ? "targets met" : "TARGET MISSED");
    return met ? 0 : 2;
}
