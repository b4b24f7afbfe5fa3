#pragma once
// The benchmarks' view of the pedal bus: counts output reports, measures the
// CPU time spent inside the simulator, and optionally holds each report
// until its 1 ms slot, as a full-speed interrupt endpoint does.
#include "platform/hid/HidBus.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace flashwell_bench {

using Clock = std::chrono::steady_clock;

inline double threadCpuMs()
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
    std::unique_ptr<platform::HidDevice> open(const std::string& path, platform::HidOpenError& error) override
    {
        auto d = m_inner->open(path, error);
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

} // namespace flashwell_bench
