#pragma once

#include "online/HexText.h"

#include <optional>
#include <string>
#include <vector>

namespace device {
class HidDeviceLink;
}
namespace platform {
class SettingsStore;
}

namespace online {

class OnlineScreens;

inline constexpr const char* kFirmwareFileName = "firmwareUpdate.sfu";
inline constexpr const char* kUpdaterKey = "SOFTWARE\\Quorvane Zorada\\Firmware Updater";

namespace firmware_messages {
inline constexpr const char* kWriteFailed = "Error writing firmware update to temporary file.";
inline constexpr const char* kUpdateModeFailed = "Error entering Firmware Update mode";
inline constexpr const char* kUpdaterFailed =
    "Firmware Update Failed. You may need to disconnect and reconnect your device.";
} // namespace firmware_messages

// The updater's arguments: -path:"FILE" and -id:vid_VVVV&pid_PPPP.
std::vector<std::string> updaterArguments(const std::string& firmwarePath, uint16_t vendorId, uint16_t productId);

// Hands a firmware image to the updater program: writes it to the temporary
// file in `dataFolder` (the current folder when none), switches the device to
// update mode (or closes the link when it is there already), runs the updater
// named in the settings, waits for it and deletes the file. Errors are shown
// on `screens`. True when the whole image was written and the updater
// exited with 0.
bool runFirmwareHandoff(const Bytes& image, device::HidDeviceLink& link, const platform::SettingsStore& settings,
                        OnlineScreens& screens, const std::optional<std::string>& dataFolder);

} // namespace online
