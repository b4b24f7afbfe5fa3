#pragma once
// The pedal's identity as the main screen shows it: the firmware and
// hardware labels and the status line, filled from what the device link
// read at a connection change.
#include "device/DeviceIdentity.h"

#include <string>

namespace online {

// The labels and status line the identity refresh writes; the main screen
// implements it, and so do tools and tests.
class IdentityView {
public:
    virtual ~IdentityView() = default;
    virtual void setFirmwareLabel(const char* text) = 0;
    virtual void setHardwareLabel(const char* text) = 0;
    virtual void setStatusLine(const char* text) = 0;
};

inline constexpr const char* kDeviceNotConnectedText = "Device not connected";
// The pedal is there, but this user may not open it; the status line then
// says what to install.
inline constexpr const char* kDeviceNotPermittedText = "Pedal connected, but you may not open it";

// "Firmware Version: 3.0.17" and "Hardware Version: 1.4.02".
std::string firmwareLabel(const device::DeviceVersion& version);
std::string hardwareLabel(const device::DeviceVersion& version);

// Shows the outcome of the identity refresh: with no device, "Device not
// connected" and empty hardware and status lines; with versions read, both
// version labels; with a pedal this user may not open, that and the advice;
// while the device is asked to enter update mode, nothing.
void showIdentity(IdentityView& view, device::IdentityRefresh refresh, const device::DeviceVersion& hardware,
                  const device::DeviceVersion& firmware);

} // namespace online
