/*
 * Makes a SharedPedal look like a HID bus. enumerate lists the extra devices in others followed by
 * one entry per pedal interface, each with a path built from its vendor and product numbers. open
 * maps such a path back to its interface, asks the pedal for a generation and returns a handle
 * bound to it. The handle passes every write, input fetch and read to the SharedPedal with that
 * generation, and cancel() sets a flag that the pedal's waits poll, after waking them.
 */
#include "sim/pedal/InProcessPedalBus.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace sim {
namespace {

// "inproc:pedal#vid_2368&pid_0003": the identity in the path is for people
// reading traces; the bus hands out the numbers beside it.
std::string pathFor(const PedalInterface& interface)
{
    char text[48];
    // Four hex digits each, so vendor 0x2368 and product 3 give "inproc:pedal#vid_2368&pid_0003";
    // open compares against exactly this text.
    std::snprintf(text, sizeof text, "inproc:pedal#vid_%04x&pid_%04x", interface.vendorId, interface.productId);
    return text;
}

class InProcessPedalDevice final : public platform::HidDevice {
public:
    InProcessPedalDevice(std::shared_ptr<SharedPedal> pedal, std::uint32_t generation)
        : m_pedal(std::move(pedal)), m_generation(generation)
    {}

    platform::HidWriteResult writeReport(const platform::HidReport& report, int /*timeoutMs*/) override
    {
        // exchange reads and clears the flag at once, so a cancel made before a write turns only
        // that one write into TimedOut.
        if (m_cancelled.exchange(false))
            return platform::HidWriteResult::TimedOut;
        return m_pedal->write(m_generation, report.data()) ? platform::HidWriteResult::Ok
                                                           : platform::HidWriteResult::Failed;
    }

    bool getInputReport(platform::HidReport& report, int maxWaitMs) override
    {
        // The pedal's wait asks m_isCancelled whether to give up; the flag is cleared after each
        // fetch so a cancel ends one call only.
        auto f = m_pedal->getInput(m_generation, report.data(), maxWaitMs, m_isCancelled);
        m_cancelled = false;
        return f == SharedPedal::Fetch::Ok;
    }

    platform::HidReadResult readReport(platform::HidReport& report, int timeoutMs) override
    {
        auto f = m_pedal->read(m_generation, report.data(), timeoutMs, m_isCancelled);
        m_cancelled = false;
        switch (f) {
        case SharedPedal::Fetch::Ok:
            return platform::HidReadResult::Ok;
        case SharedPedal::Fetch::TimedOut:
            return platform::HidReadResult::TimedOut;
        default:
            return platform::HidReadResult::Failed;
        }
    }

    void cancel() override
    {
        m_cancelled = true;
        m_pedal->wakeAll();
    }

private:
    std::shared_ptr<SharedPedal> m_pedal;
    std::uint32_t m_generation;
    std::atomic<bool> m_cancelled{false};
    // Declared after m_cancelled, so the flag already exists when this check is built.
    CancelCheck m_isCancelled = [this] { return m_cancelled.load(); };
};

} // namespace

std::vector<platform::HidDeviceInfo> InProcessPedalBus::enumerate()
{
    // The others come first and never match a pedal path in open, so they are listed but opening
    // them ends in the ENODEV error.
    std::vector<platform::HidDeviceInfo> devices = others;
    for (const auto& interface : m_pedal->interfaces())
        devices.push_back({pathFor(interface), interface.vendorId, interface.productId});
    return devices;
}

std::unique_ptr<platform::HidDevice> InProcessPedalBus::open(const std::string& path, platform::HidOpenError& error)
{
    for (const auto& interface : m_pedal->interfaces()) {
        if (path != pathFor(interface))
            continue;
        // No generation from the pedal ends the search and leads to the same ENODEV error as an
        // unknown path.
        auto generation = m_pedal->open(interface, 0);
        if (!generation)
            break;
        error = {};
        return std::make_unique<InProcessPedalDevice>(m_pedal, *generation);
    }
    error = platform::hidOpenError(ENODEV, "no simulated pedal at " + path);
    return nullptr;
}

std::string InProcessPedalBus::sharedName() const
{
    char text[64];
    // The process id together with the pedal's address differs for each pedal in each process.
    std::snprintf(text, sizeof text, "in-process:%ld:%p", static_cast<long>(::getpid()),
                  static_cast<const void*>(m_pedal.get()));
    return text;
}

} // namespace sim
