// Device link figures:
//  1. CPU time and heap allocations per frame while writing and reading
//     back all eight areas through the in-process simulated pedal.
//  2. CPU time spent while a receive waits out its 2000 ms time-out, as a
//     share of one core, with a backend that can wait for a report (the
//     simulator) and with one that answers idle at once (as hidraw does).
#include "bench/common/AllocationCounter.h"
#include "device/HidDeviceLink.h"
#include "sim/pedal/InProcessPedalBus.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <vector>

namespace {

// Measures only the CPU time the calling thread has used, so time spent blocked or sleeping inside
// a receive is not counted; waitBench relies on this when it compares CPU time with wall time.
double threadCpuSeconds()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Uses the steady clock, so only differences between two readings mean anything; the epoch itself
// is arbitrary.
double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts frames as they are written.
class CountingBus final : public platform::HidBus {
public:
    explicit CountingBus(std::shared_ptr<platform::HidBus> inner) : m_inner(std::move(inner)) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return m_inner->enumerate(); }
    // Wraps each device the inner bus opens in a Counter that shares this bus's frame counter; a
    // failed open returns nullptr unwrapped, and the error comes from the inner bus.
    std::unique_ptr<platform::HidDevice> open(const std::string& path, platform::HidOpenError& error) override
    {
        auto d = m_inner->open(path, error);
        return d ? std::make_unique<Counter>(std::move(d), frames) : nullptr;
    }
    // Shared with every Counter this bus opens, so transferBench can zero and read one total
    // through the bus after the link has opened its device.
    std::shared_ptr<std::uint64_t> frames = std::make_shared<std::uint64_t>(0);

private:
    struct Counter final : platform::HidDevice {
        Counter(std::unique_ptr<platform::HidDevice> d, std::shared_ptr<std::uint64_t> n)
            : d(std::move(d)), n(std::move(n))
        {}
        platform::HidWriteResult writeReport(const platform::HidReport& r, int t) override
        {
            // Every output report counts as one frame, whether or not the write then succeeds.
            ++*n;
            return d->writeReport(r, t);
        }
        bool getInputReport(platform::HidReport& r, int t) override
        {
            // An input report counts only if the fetch succeeded and byte 1 is 0xFF; failed
            // fetches and any other report are not counted.
            bool ok = d->getInputReport(r, t);
            if (ok && r[1] == 0xFF)
                ++*n; // a reply frame
            return ok;
        }
        // Reports taken through readReport pass through without being counted.
        platform::HidReadResult readReport(platform::HidReport& r, int t) override { return d->readReport(r, t); }
        void cancel() override { d->cancel(); }
        std::unique_ptr<platform::HidDevice> d;
        std::shared_ptr<std::uint64_t> n;
    };
    std::shared_ptr<platform::HidBus> m_inner;
};

// Answers every fetch at once with an idle report, like GET_REPORT on a
// device with nothing to say.
class IdleBus final : public platform::HidBus {
public:
    std::vector<platform::HidDeviceInfo> enumerate() override { return {{"idle#vid_2368&pid_0003", 0x2368, 0x0003}}; }
    // Ignores the path, never fails and leaves error untouched.
    std::unique_ptr<platform::HidDevice> open(const std::string&, platform::HidOpenError&) override
    {
        return std::make_unique<Idle>();
    }

private:
    struct Idle final : platform::HidDevice {
        platform::HidWriteResult writeReport(const platform::HidReport&, int) override
        {
            return platform::HidWriteResult::Ok;
        }
        // Succeeds at once with an all-zero report, so a caller that keeps fetching never blocks
        // here.
        bool getInputReport(platform::HidReport& r, int) override
        {
            r.fill(0);
            return true;
        }
        // Reports a time-out immediately, without waiting for timeoutMs.
        platform::HidReadResult readReport(platform::HidReport&, int) override
        {
            return platform::HidReadResult::TimedOut;
        }
        void cancel() override {}
    };
};

void transferBench()
{
    auto pedal = std::make_shared<sim::SharedPedal>();
    auto bus = std::make_shared<CountingBus>(std::make_shared<sim::InProcessPedalBus>(pedal));
    device::HidDeviceLink link(bus);
    // Probing and opening happen before the counters are zeroed and the clocks are read, so setup
    // cost stays out of the figures.
    bool connected = false;
    link.probe(connected);
    link.ensureOpen();

    std::vector<std::uint8_t> data(device::kAreaBytes), back;
    // Reserving capacity lets back hold a whole area without growing inside the timed loop, which
    // the zero-allocation target depends on.
    back.reserve(device::kAreaBytes);
    constexpr int kRounds = 200;
    bool ok = true;
    *bus->frames = 0;
    std::uint64_t allocationsBefore = bench::allocationCount();
    double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
    for (int round = 0; round < kRounds; ++round) {
        for (int area = 0; area < 8; ++area) {
            // Byte i becomes (i + area + round) mod 256, for example i 3, area 2, round 1 gives 6.
            // Each write therefore differs from the previous one, and a stale read-back fails the
            // comparison.
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = static_cast<std::uint8_t>(i + area + round);
            ok &= link.writeArea(area, data.data());
            back.clear();
            // ok stays true only if every write, every read and every comparison succeeds across
            // all 1600 area pairs.
            ok &= link.readArea(area, back) && back == data;
        }
    }
    double cpu = threadCpuSeconds() - cpu0, wall = wallSeconds() - wall0;
    std::uint64_t allocations = bench::allocationCount() - allocationsBefore;
    double frames = double(*bus->frames);
    std::printf("area write+read-back of 8 areas x %d rounds: %s\n", kRounds, ok ? "all verified" : "MISMATCH");
    std::printf("  frames (both directions): %.0f\n", frames);
    // CPU per frame is the total divided by the counted frames; for example 0.05 s over 16000
    // frames gives 3.125 us, which meets the target.
    std::printf("  CPU per frame (link and in-process pedal together): %.3f us  (target < 5 us: %s)\n",
                cpu / frames * 1e6, cpu / frames * 1e6 < 5 ? "met" : "NOT met");
    std::printf("  wall per frame: %.3f us\n", wall / frames * 1e6);
    std::printf("  heap allocations per frame: %.4f  (target 0: %s)\n", double(allocations) / frames,
                allocations == 0 ? "met" : "NOT met");
}

// The bus is moved into the link, so the caller keeps no handle to the device.
void waitBench(const char* name, std::shared_ptr<platform::HidBus> bus)
{
    device::HidDeviceLink link(std::move(bus));
    bool connected = false;
    link.probe(connected);
    link.ensureOpen();
    double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
    // With no frame arriving, this call lasts the whole time-out.
    bool got = link.receiveFrame();
    double cpu = threadCpuSeconds() - cpu0, wall = wallSeconds() - wall0;
    // cpu / wall gives the share of one core; for example 4 ms of CPU over a 2000 ms wait is 0.2%
    // and a ratio of 500x. The cpu > 0 guard prints 0 instead of dividing by zero.
    std::printf("receive time-out, %s: waited %.0f ms (%s), CPU %.2f ms = %.2f%% of a core "
                "(busy poll: 100%%; ratio busy/ours %.0fx; target < 5%%: %s)\n",
                name, wall * 1e3, got ? "unexpected frame" : "no frame", cpu * 1e3, cpu / wall * 100,
                cpu > 0 ? wall / cpu : 0.0, cpu / wall < 0.05 ? "met" : "NOT met");
}

} // namespace

int main()
{
    transferBench();
    // A separate pedal, given the "fault silent" command, serves the wait so that a receive is
    // expected to find no frame.
    auto silent = std::make_shared<sim::SharedPedal>();
    bool ok = false;
    silent->control("fault silent", ok);
    waitBench("simulated pedal (backend waits for a report)", std::make_shared<sim::InProcessPedalBus>(silent));
    waitBench("idle backend (answers at once, like hidraw)", std::make_shared<IdleBus>());
    // Always returns 0; the targets are only reported in the output.
    return 0;
}
