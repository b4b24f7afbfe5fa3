// Writes a 256 KB firmware image into the in-process simulated pedal.
//
// 1. Unpaced: the updater's CPU time per frame and for the whole image
//    (target: under 50 ms). The simulator runs in the same thread, so the
//    time spent inside the bus calls is measured and taken off.
// 2. Paced: the bus lets one output report through per millisecond, as a
//    full-speed interrupt endpoint does. The total time must stay within 5%
//    of frame count x 1 ms.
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

using Clock = std::chrono::steady_clock;

double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Wraps the bus: counts output reports, measures the CPU time spent inside
// the simulator, and optionally holds each report until its 1 ms slot.
class BenchBus final : public platform::HidBus {
public:
    explicit BenchBus(std::shared_ptr<platform::HidBus> inner) : m_inner(std::move(inner)) {}

    std::vector<platform::HidDeviceInfo> enumerate() override { return m_inner->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const std::string& path) override
    {
        auto d = m_inner->open(path);
        return d ? std::make_unique<Device>(std::move(d), *this) : nullptr;
    }

    void reset(bool paced)
    {
        m_paced = paced;
        m_frames = 0;
        m_insideMs = 0;
    }
    long frames() const { return m_frames; }
    double insideMs() const { return m_insideMs; }

private:
    class Device final : public platform::HidDevice {
    public:
        Device(std::unique_ptr<platform::HidDevice> inner, BenchBus& bus) : m_inner(std::move(inner)), m_bus(bus) {}
        platform::HidWriteResult writeReport(const platform::HidReport& r, int timeoutMs) override
        {
            if (m_bus.m_paced) {
                if (m_bus.m_frames == 0)
                    m_bus.m_firstSlot = Clock::now();
                std::this_thread::sleep_until(m_bus.m_firstSlot + std::chrono::milliseconds(m_bus.m_frames + 1));
            }
            ++m_bus.m_frames;
            double t = threadCpuMs();
            auto result = m_inner->writeReport(r, timeoutMs);
            m_bus.m_insideMs += threadCpuMs() - t;
            return result;
        }
        bool getInputReport(platform::HidReport& r, int wait) override { return m_inner->getInputReport(r, wait); }
        platform::HidReadResult readReport(platform::HidReport& r, int timeoutMs) override
        {
            double t = threadCpuMs();
            auto result = m_inner->readReport(r, timeoutMs);
            m_bus.m_insideMs += threadCpuMs() - t;
            return result;
        }
        void cancel() override { m_inner->cancel(); }

    private:
        std::unique_ptr<platform::HidDevice> m_inner;
        BenchBus& m_bus;
    };

    std::shared_ptr<platform::HidBus> m_inner;
    bool m_paced = false;
    long m_frames = 0;
    double m_insideMs = 0;
    Clock::time_point m_firstSlot;
};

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
