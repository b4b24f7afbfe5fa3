#pragma once
// Announces the in-process pedal's plugs, unplugs and re-enumerations as
// the system's hot-plug watch would, on a thread of its own.
#include "platform/hotplug/HotplugNotifier.h"
#include "sim/pedal/SharedPedal.h"

#include <atomic>
#include <memory>
#include <thread>

namespace sim {

class InProcessPedalHotplug final : public platform::HotplugNotifier {
public:
    InProcessPedalHotplug(std::shared_ptr<SharedPedal> pedal, platform::HotplugCallback onChange);
    ~InProcessPedalHotplug() override;

private:
    std::shared_ptr<SharedPedal> m_pedal;
    platform::HotplugCallback m_onChange;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace sim
