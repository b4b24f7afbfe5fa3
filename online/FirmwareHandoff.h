#pragma once

#include "online/HexText.h"
#include "platform/process/ProcessRunner.h"

#include <functional>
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
// On the status line when no updater program can be found.
inline constexpr const char* kUpdaterMissing =
    "Firmware updater not found: install flashwell beside tunedeck or set its path.";
} // namespace firmware_messages

// How the updater program is found and run.
struct UpdaterLaunch {
    using Runner = std::function<platform::ProcessOutcome(const std::string&, const std::vector<std::string>&)>;
    // The updater used when the settings name none.
    std::optional<std::string> fallback;
    // Starts the updater and waits for its end; platform::runProcess when
    // empty. A window passes one that keeps its own events flowing.
    Runner run;
};

// The updater to start: the settings' "path", else the fallback; none when
// neither names an executable file.
std::optional<std::string> findUpdater(const platform::SettingsStore& settings, const UpdaterLaunch& launch);

// The updater's arguments: -path:"FILE" and -id:vid_VVVV&pid_PPPP.
std::vector<std::string> updaterArguments(const std::string& firmwarePath, uint16_t vendorId, uint16_t productId);

// Hands a firmware image to the updater program: writes it to the temporary
// file in `dataFolder` (the current folder when none), switches the device to
// update mode (or closes the link when it is there already), runs the updater
// (findUpdater), waits for it and deletes the file. Without an updater the
// pedal is not touched. Errors are shown on `screens`. True when the whole
// image was written and the updater exited with 0.
bool runFirmwareHandoff(const Bytes& image, device::HidDeviceLink& link, const platform::SettingsStore& settings,
                        OnlineScreens& screens, const std::optional<std::string>& dataFolder,
                        const UpdaterLaunch& launch = {});

} // namespace online
