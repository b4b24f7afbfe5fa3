#pragma once
// A simulated pedal shared by several host connections: serialises access
// to the device and lets readers wait for its replies.
#include "sim/pedal/PedalDevice.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace sim {

// Asked while a fetch waits; true ends the wait (the host cancelled, or its
// connection went away).
using CancelCheck = std::function<bool()>;

class SharedPedal {
public:
    explicit SharedPedal(PedalOptions options = {});

    enum class Fetch { Ok, TimedOut, Gone, Cancelled };

    // The present device interfaces: none while unplugged, else the pedal
    // under its current product identifier.
    std::vector<PedalInterface> interfaces();
    // Opens the interface with that identity; generation 0 means the current
    // one. Returns the generation the handle belongs to.
    std::optional<std::uint32_t> open(const PedalInterface& interface, std::uint32_t generation);

    bool write(std::uint32_t generation, const std::uint8_t* report);
    // The device's current input report: the next fresh reply, waiting up to
    // waitMs for one, or an all-zero idle report.
    Fetch getInput(std::uint32_t generation, std::uint8_t* report, int waitMs, const CancelCheck& cancel = {});
    // The next reply from the interrupt pipe, waiting up to timeoutMs.
    Fetch read(std::uint32_t generation, std::uint8_t* report, int timeoutMs, const CancelCheck& cancel = {});
    // Wakes every waiting reader so it can look at its cancel flag.
    void wakeAll();

    std::string control(std::string_view command, bool& ok);

    // Counts plugs, unplugs and re-enumerations.
    std::uint64_t changeCount();
    // Waits until the count differs from `seen` or timeoutMs passed.
    std::uint64_t waitForChange(std::uint64_t seen, int timeoutMs);

    // Runs f(device) under the lock, for inspection by tests and tools.
    template <class F>
    auto inspect(F&& f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_device);
    }

private:
    Fetch fetch(std::uint32_t generation, std::uint8_t* report, int waitMs, const CancelCheck& cancel);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    PedalDevice m_device;
    std::uint64_t m_changes = 0;
};

} // namespace sim
