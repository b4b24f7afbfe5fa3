#include "sim/pedal/SharedPedal.h"

#include "platform/clock/MonotonicClock.h"

#include <chrono>
#include <cstring>

namespace sim {

SharedPedal::SharedPedal(PedalOptions options) : device_(std::move(options))
{
    device_.onChange = [this] {
        ++changes_; // called with mutex_ held
        changed_.notify_all();
    };
}

std::vector<std::string> SharedPedal::identities()
{
    std::lock_guard lock(mutex_);
    if (!device_.plugged(platform::monotonicMs()))
        return {};
    return {device_.identity()};
}

std::optional<std::uint32_t> SharedPedal::open(std::string_view identity, std::uint32_t generation)
{
    std::lock_guard lock(mutex_);
    if (!device_.plugged(platform::monotonicMs()) || identity != device_.identity())
        return std::nullopt;
    if (generation != 0 && generation != device_.generation())
        return std::nullopt;
    return device_.generation();
}

bool SharedPedal::write(std::uint32_t generation, const std::uint8_t* report)
{
    std::lock_guard lock(mutex_);
    bool ok = device_.acceptOutputReport(generation, report, platform::monotonicMs());
    changed_.notify_all(); // a reply may be waiting now
    return ok;
}

SharedPedal::Fetch SharedPedal::fetch(std::uint32_t generation, std::uint8_t* report, int waitMs, const CancelCheck& cancel)
{
    using namespace std::chrono;
    std::unique_lock lock(mutex_);
    std::uint32_t start = platform::monotonicMs();
    for (;;) {
        if (cancel && cancel())
            return Fetch::Cancelled;
        std::uint32_t now = platform::monotonicMs();
        if (!device_.generationAlive(generation, now))
            return Fetch::Gone;
        if (device_.takeReply(generation, now, report))
            return Fetch::Ok;
        std::uint32_t waited = platform::elapsedMs(start, now);
        if (waitMs <= 0 || waited >= static_cast<std::uint32_t>(waitMs))
            return Fetch::TimedOut;
        std::uint32_t sleep = static_cast<std::uint32_t>(waitMs) - waited;
        if (auto readyAt = device_.nextReplyReadyAt()) {
            std::uint32_t untilReady = *readyAt - now;
            if (static_cast<std::int32_t>(untilReady) >= 0 && untilReady < sleep)
                sleep = untilReady + 1;
        }
        // Wake at least every 50 ms so a device coming back is noticed.
        if (sleep > 50)
            sleep = 50;
        changed_.wait_for(lock, milliseconds(sleep));
    }
}

SharedPedal::Fetch SharedPedal::getInput(std::uint32_t generation, std::uint8_t* report, int waitMs, const CancelCheck& cancel)
{
    Fetch f = fetch(generation, report, waitMs, cancel);
    if (f == Fetch::TimedOut) {
        std::memset(report, 0, kReportSize); // idle input report
        return Fetch::Ok;
    }
    return f;
}

SharedPedal::Fetch SharedPedal::read(std::uint32_t generation, std::uint8_t* report, int timeoutMs, const CancelCheck& cancel)
{
    return fetch(generation, report, timeoutMs, cancel);
}

void SharedPedal::wakeAll()
{
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

std::string SharedPedal::control(std::string_view command, bool& ok)
{
    std::lock_guard lock(mutex_);
    std::string answer = device_.control(command, platform::monotonicMs(), ok);
    changed_.notify_all();
    return answer;
}

std::uint64_t SharedPedal::changeCount()
{
    std::lock_guard lock(mutex_);
    device_.plugged(platform::monotonicMs()); // lets a timed return happen
    return changes_;
}

std::uint64_t SharedPedal::waitForChange(std::uint64_t seen, int timeoutMs)
{
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (changes_ == seen) {
        device_.plugged(platform::monotonicMs());
        if (changes_ != seen)
            break;
        if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            break;
    }
    return changes_;
}

} // namespace sim
