#pragma once
// The updater against the in-process simulated pedal, with every output
// report it writes recorded for inspection.
#include "device/PedalFrame.h"
#include "sim/pedal/InProcessPedalBus.h"
#include "sim/pedal/RecordingHidBus.h"

#include <mutex>

namespace flashwell::testing {

// The shared recorder, with the written reports seen as frames.
class RecordingBus final : public sim::RecordingHidBus {
public:
    using sim::RecordingHidBus::RecordingHidBus;

    // The frames written so far (the 64 bytes after the report number).
    std::vector<device::Frame> written() const
    {
        std::vector<device::Frame> frames;
        for (const auto& report : sim::RecordingHidBus::written()) {
            device::Frame f;
            std::copy(report.begin() + 1, report.end(), f.begin());
            frames.push_back(f);
        }
        return frames;
    }
    // Written frames carrying `command`.
    std::vector<device::Frame> writtenCommands(std::uint8_t command) const
    {
        std::vector<device::Frame> out;
        for (const auto& f : written())
            if (device::payloadByte(f, 6) == command)
                out.push_back(f);
        return out;
    }
};

struct PedalRig {
    explicit PedalRig(sim::PedalOptions options = updateModeOptions())
        : pedal(std::make_shared<sim::SharedPedal>(std::move(options))),
          inner(std::make_shared<sim::InProcessPedalBus>(pedal)), bus(std::make_shared<RecordingBus>(inner))
    {}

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

using device::payloadLe16;
using device::payloadLe32;

} // namespace flashwell::testing
