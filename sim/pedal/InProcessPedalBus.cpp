#include "sim/pedal/InProcessPedalBus.h"

#include <atomic>

namespace sim {
namespace {

constexpr const char* kPathPrefix = "inproc:pedal#";

class InProcessPedalDevice final : public platform::HidDevice {
public:
    InProcessPedalDevice(std::shared_ptr<SharedPedal> pedal, std::uint32_t generation)
        : pedal_(std::move(pedal)), generation_(generation)
    {
    }

    platform::HidWriteResult writeReport(const platform::HidReport& report, int /*timeoutMs*/) override
    {
        if (cancelled_.exchange(false))
            return platform::HidWriteResult::TimedOut;
        return pedal_->write(generation_, report.data()) ? platform::HidWriteResult::Ok
                                                         : platform::HidWriteResult::Failed;
    }

    bool getInputReport(platform::HidReport& report, int maxWaitMs) override
    {
        auto f = pedal_->getInput(generation_, report.data(), maxWaitMs, isCancelled_);
        cancelled_ = false;
        return f == SharedPedal::Fetch::Ok;
    }

    platform::HidReadResult readReport(platform::HidReport& report, int timeoutMs) override
    {
        auto f = pedal_->read(generation_, report.data(), timeoutMs, isCancelled_);
        cancelled_ = false;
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
        cancelled_ = true;
        pedal_->wakeAll();
    }

private:
    std::shared_ptr<SharedPedal> pedal_;
    std::uint32_t generation_;
    std::atomic<bool> cancelled_{false};
    CancelCheck isCancelled_ = [this] { return cancelled_.load(); };
};

} // namespace

std::vector<std::string> InProcessPedalBus::enumerate()
{
    std::vector<std::string> paths = otherPaths;
    for (const auto& identity : pedal_->identities())
        paths.push_back(kPathPrefix + identity);
    return paths;
}

std::unique_ptr<platform::HidDevice> InProcessPedalBus::open(const std::string& path)
{
    std::string prefix = kPathPrefix;
    if (path.rfind(prefix, 0) != 0)
        return nullptr;
    auto generation = pedal_->open(path.substr(prefix.size()), 0);
    if (!generation)
        return nullptr;
    return std::make_unique<InProcessPedalDevice>(pedal_, *generation);
}

} // namespace sim
