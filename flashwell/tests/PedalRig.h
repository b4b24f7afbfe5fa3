#pragma once
// The updater against the in-process simulated pedal, with every output
// report it writes recorded for inspection.
#include "flashwell/BootFrame.h"
#include "flashwell/LittleEndian.h"
#include "sim/pedal/InProcessPedalBus.h"

#include <mutex>

namespace flashwell::testing {

class RecordingBus final : public platform::HidBus {
public:
    explicit RecordingBus(std::shared_ptr<platform::HidBus> inner) : inner_(std::move(inner)) {}

    std::vector<std::string> enumerate() override { return inner_->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const std::string& path) override
    {
        auto device = inner_->open(path);
        if (!device)
            return nullptr;
        return std::make_unique<Device>(std::move(device), *this);
    }

    // The frames written so far (the 64 bytes after the report number).
    std::vector<Frame> written()
    {
        std::lock_guard lock(mutex_);
        return written_;
    }
    // Written frames carrying `command`.
    std::vector<Frame> writtenCommands(std::uint8_t command)
    {
        std::vector<Frame> out;
        for (const auto& f : written())
            if (payloadByte(f, 6) == command)
                out.push_back(f);
        return out;
    }

private:
    class Device final : public platform::HidDevice {
    public:
        Device(std::unique_ptr<platform::HidDevice> inner, RecordingBus& bus) : inner_(std::move(inner)), bus_(bus) {}
        platform::HidWriteResult writeReport(const platform::HidReport& report, int timeoutMs) override
        {
            {
                std::lock_guard lock(bus_.mutex_);
                Frame f;
                std::copy(report.begin() + 1, report.end(), f.begin());
                bus_.written_.push_back(f);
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
        RecordingBus& bus_;
    };

    std::shared_ptr<platform::HidBus> inner_;
    std::mutex mutex_;
    std::vector<Frame> written_;
};

struct PedalRig {
    explicit PedalRig(sim::PedalOptions options = updateModeOptions())
        : pedal(std::make_shared<sim::SharedPedal>(std::move(options))),
          inner(std::make_shared<sim::InProcessPedalBus>(pedal)),
          bus(std::make_shared<RecordingBus>(inner))
    {
    }

    static sim::PedalOptions updateModeOptions()
    {
        sim::PedalOptions o;
        o.updateMode = true;
        return o;
    }

    void fault(const char* text)
    {
        auto f = sim::parsePedalFault(text);
        pedal->inspect([&](sim::PedalDevice& d) { d.addFault(*f); });
    }
    std::vector<std::uint8_t> flash()
    {
        return pedal->inspect([](sim::PedalDevice& d) { return d.flashImage(); });
    }
    sim::PedalStats stats()
    {
        return pedal->inspect([](sim::PedalDevice& d) { return d.stats(); });
    }
    std::uint16_t productId()
    {
        return pedal->inspect([](sim::PedalDevice& d) { return d.productId(); });
    }

    std::shared_ptr<sim::SharedPedal> pedal;
    std::shared_ptr<sim::InProcessPedalBus> inner;
    std::shared_ptr<RecordingBus> bus;
};

// Numbers in a frame's payload, counted from the payload's first byte.
inline std::uint16_t frameLe16(const Frame& f, std::size_t payloadAt) { return le16(f.data() + 2 + payloadAt); }
inline std::uint32_t frameLe32(const Frame& f, std::size_t payloadAt) { return le32(f.data() + 2 + payloadAt); }

} // namespace flashwell::testing
