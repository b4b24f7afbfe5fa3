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
    explicit BenchBus(std::shared_ptr<platform::HidBus> inner) : inner_(std::move(inner)) {}

    std::vector<std::string> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const std::string& path) override
    {
        auto d = inner_->open(path);
        return d ? std::make_unique<Device>(std::move(d), *this) : nullptr;
    }

    void reset(bool paced)
    {
        paced_ = paced;
        frames_ = 0;
        insideMs_ = 0;
    }
    long frames() const { return frames_; }
    double insideMs() const { return insideMs_; }

private:
    class Device final : public platform::HidDevice {
    public:
        Device(std::unique_ptr<platform::HidDevice> inner, BenchBus& bus) : inner_(std::move(inner)), bus_(bus) {}
        platform::HidWriteResult writeReport(const platform::HidReport& r, int timeoutMs) override
        {
            if (bus_.paced_) {
                if (bus_.frames_ == 0)
                    bus_.firstSlot_ = Clock::now();
                std::this_thread::sleep_until(bus_.firstSlot_ + std::chrono::milliseconds(bus_.frames_ + 1));
            }
            ++bus_.frames_;
            double t = threadCpuMs();
            auto result = inner_->writeReport(r, timeoutMs);
            bus_.insideMs_ += threadCpuMs() - t;
            return result;
        }
        bool getInputReport(platform::HidReport& r, int wait) override { return inner_->getInputReport(r, wait); }
        platform::HidReadResult readReport(platform::HidReport& r, int timeoutMs) override
        {
            double t = threadCpuMs();
            auto result = inner_->readReport(r, timeoutMs);
            bus_.insideMs_ += threadCpuMs() - t;
            return result;
        }
        void cancel() override { inner_->cancel(); }

    private:
        std::unique_ptr<platform::HidDevice> inner_;
        BenchBus& bus_;
    };

    std::shared_ptr<platform::HidBus> inner_;
    bool paced_ = false;
    long frames_ = 0;
    double insideMs_ = 0;
    Clock::time_point firstSlot_;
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
    std::string path = (std::filesystem::temp_directory_path() / ("bench-flashwell-" + std::to_string(::getpid()) + ".sfu")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));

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
