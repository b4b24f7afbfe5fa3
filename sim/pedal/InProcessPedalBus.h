#pragma once
// The simulated pedal as a HID bus inside the test process: the device link
// and the updater talk to it exactly as to a real bus, with no socket.
#include "platform/hid/HidBus.h"
#include "sim/pedal/SharedPedal.h"

#include <memory>

namespace sim {

class InProcessPedalBus final : public platform::HidBus {
public:
    explicit InProcessPedalBus(std::shared_ptr<SharedPedal> pedal) : m_pedal(std::move(pedal)) {}

    std::vector<platform::HidDeviceInfo> enumerate() override;
    std::unique_ptr<platform::HidDevice> open(const std::string& path, platform::HidOpenError& error) override;

    // Only this process reaches this pedal.
    std::string sharedName() const override;

    SharedPedal& pedal() { return *m_pedal; }

    // Extra devices on the bus that are not the pedal (they are listed but
    // cannot be opened), for search tests.
    std::vector<platform::HidDeviceInfo> others;

private:
    std::shared_ptr<SharedPedal> m_pedal;
};

} // namespace sim
