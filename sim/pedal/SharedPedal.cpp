/*
 * Puts one PedalDevice behind a single mutex so that several host connections can enumerate it,
 * open it, write to it and read from it, and lets readers block until a reply is due. Every public
 * method takes m_mutex before it touches the device. write, control and wakeAll notify m_changed,
 * and so does the device's onChange hook, which also bumps m_changes, so a waiter in fetch or
 * waitForChange re-checks. Handles are the device generation returned by open: after a
 * re-enumeration the generation changes and fetch reports Gone. Calling plugged with the current
 * time lets the device carry out a timed return.
 */
#include "sim/pedal/SharedPedal.h"

#include "base/MonotonicClock.h"

#include <chrono>
#include <cstring>

namespace sim {

SharedPedal::SharedPedal(PedalOptions options) : m_device(std::move(options))
{
    // Both fetch and waitForChange sleep on m_changed, so notify_all wakes readers, which then see
    // Gone, and watchers, which then see the new count.
    m_device.onChange = [this] {
        ++m_changes; // called with m_mutex held
        m_changed.notify_all();
    };
}

std::vector<PedalInterface> SharedPedal::interfaces()
{
    std::lock_guard lock(m_mutex);
    if (!m_device.plugged(base::monotonicMs()))
        return {};
    return {{kPedalVendor, m_device.productId()}};
}

std::optional<std::uint32_t> SharedPedal::open(const PedalInterface& interface, std::uint32_t generation)
{
    std::lock_guard lock(m_mutex);
    // A missing device or a vendor and product pair that does not match refuses the open. After
    // the switch into update mode the product changes, so an interface listed earlier no longer
    // matches.
    if (!m_device.plugged(base::monotonicMs()) || interface != PedalInterface{kPedalVendor, m_device.productId()})
        return std::nullopt;
    // A nonzero generation reopens only while it is still current. For example, a handle from
    // generation 4 gets nullopt after a replug to 5, while 0 binds to whichever generation is
    // live.
    if (generation != 0 && generation != m_device.generation())
        return std::nullopt;
    return m_device.generation();
}

bool SharedPedal::write(std::uint32_t generation, const std::uint8_t* report)
{
    std::lock_guard lock(m_mutex);
    bool ok = m_device.acceptOutputReport(generation, report, base::monotonicMs());
    // The notify is sent even when the write is refused, so waiting readers re-check promptly.
    m_changed.notify_all(); // a reply may be waiting now
    return ok;
}

SharedPedal::Fetch SharedPedal::fetch(std::uint32_t generation, std::uint8_t* report, int waitMs,
                                      const CancelCheck& cancel)
{
    using namespace std::chrono;
    std::unique_lock lock(m_mutex);
    // start is taken only once, so waitMs bounds the whole call across wakeups rather than each
    // single wait.
    std::uint32_t start = base::monotonicMs();
    for (;;) {
        // Cancel is checked first on every pass, so a wakeAll after a cancel ends the wait before
        // a pending reply is taken.
        if (cancel && cancel())
            return Fetch::Cancelled;
        std::uint32_t now = base::monotonicMs();
        if (!m_device.generationAlive(generation, now))
            return Fetch::Gone;
        if (m_device.takeReply(generation, now, report))
            return Fetch::Ok;
        std::uint32_t waited = base::elapsedMs(start, now);
        // A zero or negative waitMs makes this a single poll that returns TimedOut after the first
        // look.
        if (waitMs <= 0 || waited >= static_cast<std::uint32_t>(waitMs))
            return Fetch::TimedOut;
        std::uint32_t sleep = static_cast<std::uint32_t>(waitMs) - waited;
        if (auto readyAt = m_device.nextReplyReadyAt()) {
            // Unsigned subtraction wraps when the reply was already due, and the signed check
            // drops that value. Example: waitMs 1000 and waited 200 give a sleep of 800. A reply
            // due in 30 ms shortens it to 31, so the wait ends just after the reply is ready.
            std::uint32_t untilReady = *readyAt - now;
            if (static_cast<std::int32_t>(untilReady) >= 0 && untilReady < sleep)
                sleep = untilReady + 1;
        }
        // Wake at least every 50 ms so a device coming back is noticed.
        if (sleep > 50)
            sleep = 50;
        // Spurious wakeups do no harm, because each pass re-checks cancel, liveness and replies.
        m_changed.wait_for(lock, milliseconds(sleep));
    }
}

SharedPedal::Fetch SharedPedal::getInput(std::uint32_t generation, std::uint8_t* report, int waitMs,
                                         const CancelCheck& cancel)
{
    Fetch f = fetch(generation, report, waitMs, cancel);
    // Only TimedOut becomes an idle report. Gone and Cancelled pass through, so the caller still
    // sees a dead or cancelled handle. report must hold kReportSize bytes.
    if (f == Fetch::TimedOut) {
        std::memset(report, 0, kReportSize); // idle input report
        return Fetch::Ok;
    }
    return f;
}

SharedPedal::Fetch SharedPedal::read(std::uint32_t generation, std::uint8_t* report, int timeoutMs,
                                     const CancelCheck& cancel)
{
    // Unlike getInput, a timeout here stays TimedOut.
    return fetch(generation, report, timeoutMs, cancel);
}

void SharedPedal::wakeAll()
{
    // fetch holds the lock from its cancel check until wait_for releases it, so taking the lock
    // here means the notify cannot fall between those two steps and be missed.
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

std::string SharedPedal::control(std::string_view command, bool& ok)
{
    std::lock_guard lock(m_mutex);
    std::string answer = m_device.control(command, base::monotonicMs(), ok);
    // Control commands such as unplug and plug change the device's state, so readers and watchers
    // are woken to look again.
    m_changed.notify_all();
    return answer;
}

std::uint64_t SharedPedal::changeCount()
{
    std::lock_guard lock(m_mutex);
    m_device.plugged(base::monotonicMs()); // lets a timed return happen
    return m_changes;
}

std::uint64_t SharedPedal::waitForChange(std::uint64_t seen, int timeoutMs)
{
    std::unique_lock lock(m_mutex);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_changes == seen) {
        // This advances device time on each pass. A timed replug fires onChange here, which raises
        // m_changes under the lock.
        m_device.plugged(base::monotonicMs());
        if (m_changes != seen)
            break;
        // Each wait is capped at 50 ms so that a timed change is polled even when nobody notifies.
        // The loop ends only when the wait timed out and the deadline has also passed, so an early
        // 50 ms timeout just loops again.
        if (m_changed.wait_until(
                lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            break;
    }
    // This returns the new count, or seen unchanged on a timeout, so callers compare it with what
    // they passed in.
    return m_changes;
}

} // namespace sim
