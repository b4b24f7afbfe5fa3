#pragma once
// libudev fills process-wide state of its own (random seeds, caches) on
// first use from any of its contexts, without a lock. hidapi's enumeration
// and open (on the pedal or updater thread) and the hot-plug monitor (on its
// own thread) each use libudev, so every call into it, directly or through
// hidapi, holds this one lock. No call made under it waits for a device.
#include <mutex>

namespace platform {

std::mutex& libudevLock();

} // namespace platform
