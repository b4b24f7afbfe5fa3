#pragma once
#include <functional>
#include <memory>
#include <string>

namespace platform {

// Signals that HID device nodes changed (something plugged, unplugged or
// re-enumerated). It says nothing about what changed: the receiver probes.
// The callback runs on the notifier's own thread; destroying the notifier
// stops and joins that thread.
class HotplugNotifier {
public:
    virtual ~HotplugNotifier() = default;
};

using HotplugCallback = std::function<void()>;

// The pedal simulator's events when QZ_HID=sim:PATH, the system's otherwise.
// Null when neither can be watched.
std::unique_ptr<HotplugNotifier> startHotplugNotifier(HotplugCallback onChange);

// libudev's hidraw events on Linux; WM_DEVICECHANGE for HID interfaces on
// Windows.
std::unique_ptr<HotplugNotifier> startNativeHotplug(HotplugCallback onChange);
std::unique_ptr<HotplugNotifier> startSimHotplug(const std::string& socketPath, HotplugCallback onChange);

} // namespace platform
