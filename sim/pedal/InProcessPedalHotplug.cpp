/*
 * Runs a thread from construction to destruction that waits on the pedal's change counter in 50 ms
 * slices and calls the callback each time the counter has moved. The starting count is taken when
 * the thread is made, so earlier changes are not reported; the destructor sets the stop flag and
 * joins, so no callback runs once it returns.
 */
#include "sim/pedal/InProcessPedalHotplug.h"

namespace sim {

namespace {
// How often the watching thread looks at its stop flag.
constexpr int kStopCheckMs = 50;
} // namespace

InProcessPedalHotplug::InProcessPedalHotplug(std::shared_ptr<SharedPedal> pedal, platform::HotplugCallback onChange)
    : m_pedal(std::move(pedal)), m_onChange(std::move(onChange))
{
    m_thread = std::thread([this, seen = m_pedal->changeCount()]() mutable {
        while (!m_stop.load()) {
            const std::uint64_t now = m_pedal->waitForChange(seen, kStopCheckMs);
            // A change seen while stopping is dropped instead of reported.
            if (now != seen && !m_stop.load())
                m_onChange();
            seen = now;
        }
    });
}

InProcessPedalHotplug::~InProcessPedalHotplug()
{
    m_stop = true;
    m_thread.join();
}

} // namespace sim
