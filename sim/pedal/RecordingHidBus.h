#pragma once
// For tests: a bus that passes everything to another bus and keeps a copy
// of every output report written through it, in order.
#include "platform/hid/HidBus.h"

#include <memory>
#include <mutex>
#include <vector>

namespace sim {

class RecordingHidBus : public platform::HidBus {
public:
    explicit RecordingHidBus(std::shared_ptr<platform::HidBus> inner) : inner_(std::move(inner)) {}

    std::vector<std::string> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const std::string& path) override
    {
        auto device = inner_->open(path);
        return device ? std::make_unique<Recorder>(std::move(device), log_) : nullptr;
    }

    // The reports written so far (report ID first), copied.
    std::vector<platform::HidReport> written() const
    {
        std::lock_guard lock(log_->mutex);
        return log_->reports;
    }

private:
    struct Log {
        std::mutex mutex;
        std::vector<platform::HidReport> reports;
    };

    class Recorder final : public platform::HidDevice {
    public:
        Recorder(std::unique_ptr<platform::HidDevice> inner, std::shared_ptr<Log> log)
            : inner_(std::move(inner)), log_(std::move(log))
        {
        }
        platform::HidWriteResult writeReport(const platform::HidReport& report, int timeoutMs) override
        {
            {
                std::lock_guard lock(log_->mutex);
                log_->reports.push_back(report);
            }
            return inner_->writeReport(report, timeoutMs);
        }
        bool getInputReport(platform::HidReport& report, int maxWaitMs) override
        {
            return inner_->getInputReport(report, maxWaitMs);
        }
        platform::HidReadResult readReport(platform::HidReport& report, int timeoutMs) override
        {
            return inner_->readReport(report, timeoutMs);
        }
        void cancel() override { inner_->cancel(); }

    private:
        std::unique_ptr<platform::HidDevice> inner_;
        std::shared_ptr<Log> log_;
    };

    std::shared_ptr<platform::HidBus> inner_;
    std::shared_ptr<Log> log_ = std::make_shared<Log>();
};

} // namespace sim
