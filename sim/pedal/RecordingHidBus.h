/*
 * Wraps another HidBus for tests: enumerate, open and sharedName are forwarded, and each opened
 * device is wrapped in a Recorder that appends every report passed to writeReport to a log shared
 * by the bus and all its devices. Reads, input reports and cancel pass straight through
 * unrecorded. A mutex guards the log so devices on other threads can write while a test calls
 * written().
 */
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
    explicit RecordingHidBus(std::shared_ptr<platform::HidBus> inner) : m_inner(std::move(inner)) {}

    std::vector<platform::HidDeviceInfo> enumerate() override { return m_inner->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const std::string& path, platform::HidOpenError& error) override
    {
        auto device = m_inner->open(path, error);
        // A failed open returns null with the error set by the inner bus; nothing is wrapped.
        return device ? std::make_unique<Recorder>(std::move(device), m_log) : nullptr;
    }
    std::string sharedName() const override { return m_inner->sharedName(); }

    // The reports written so far (report ID first), copied.
    std::vector<platform::HidReport> written() const
    {
        std::lock_guard lock(m_log->mutex);
        // Returns a copy, so a test can inspect it while writes continue.
        return m_log->reports;
    }

private:
    // Held by shared_ptr, so each Recorder keeps the log alive even after the bus is destroyed.
    struct Log {
        std::mutex mutex;
        std::vector<platform::HidReport> reports;
    };

    class Recorder final : public platform::HidDevice {
    public:
        Recorder(std::unique_ptr<platform::HidDevice> inner, std::shared_ptr<Log> log)
            : m_inner(std::move(inner)), m_log(std::move(log))
        {}
        platform::HidWriteResult writeReport(const platform::HidReport& report, int timeoutMs) override
        {
            {
                std::lock_guard lock(m_log->mutex);
                // Recorded before forwarding, so writes that then fail or time out still appear in
                // the log.
                m_log->reports.push_back(report);
            }
            return m_inner->writeReport(report, timeoutMs);
        }
        bool getInputReport(platform::HidReport& report, int maxWaitMs) override
        {
            return m_inner->getInputReport(report, maxWaitMs);
        }
        platform::HidReadResult readReport(platform::HidReport& report, int timeoutMs) override
        {
            return m_inner->readReport(report, timeoutMs);
        }
        void cancel() override { m_inner->cancel(); }

    private:
        std::unique_ptr<platform::HidDevice> m_inner;
        std::shared_ptr<Log> m_log;
    };

    std::shared_ptr<platform::HidBus> m_inner;
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
};

} // namespace sim
