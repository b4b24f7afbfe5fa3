#pragma once

#include "online/HexText.h"
#include "platform/process/ProcessRunner.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace device {
class HidDeviceLink;
}
namespace platform {
class ChildProcess;
class SettingsStore;
} // namespace platform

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
// On the status line while the updater runs beside the window, and after.
inline constexpr const char* kUpdaterRunning = "Firmware update running in Flashwell. Please wait.";
inline constexpr const char* kUpdateSucceeded = "Firmware update successful.";
inline constexpr const char* kUpdateFailed = "Firmware update failed.";
} // namespace firmware_messages

// A temporary firmware file younger than this may belong to a handoff being
// prepared right now (its updater not started yet), by another program of
// this user: a start of the window leaves it.
inline constexpr std::chrono::seconds kHandoffQuietTime{60};

// At the window's start: removes the temporary firmware file that an earlier
// run left in `dataFolder` (closed while its updater ran, and the updater
// could not remove it), unless an updater still has it. Traced, never shown:
// the user has nothing to do about it.
void removeLeftBehindFirmware(const std::optional<std::string>& dataFolder);

// How the updater program is found and run.
struct UpdaterLaunch {
    using Runner = std::function<platform::ProcessOutcome(const std::string&, const std::vector<std::string>&)>;
    // The updater used when the settings name none.
    std::optional<std::string> fallback;
    // Starts the updater and waits for its end (the blocking form only);
    // platform::runProcess when empty.
    Runner run;
};

// The updater to start: the settings' "path", else the fallback; none when
// neither names an executable file.
std::optional<std::string> findUpdater(const platform::SettingsStore& settings, const UpdaterLaunch& launch);

// The updater's arguments: -path:"FILE" and -id:vid_VVVV&pid_PPPP.
std::vector<std::string> updaterArguments(const std::string& firmwarePath, uint16_t vendorId, uint16_t productId);

// A handoff whose file is written and whose updater is known; the pedal
// is not touched yet.
struct PreparedHandoff {
    std::string path;       // the temporary file
    std::string executable; // the updater
};

// The first step, on the caller's thread: writes the image to the temporary
// file in `dataFolder` (the current folder when none) and finds the updater
// (findUpdater). None when the handoff ends here: its error is shown and no
// file is left.
std::optional<PreparedHandoff> prepareHandoff(const Bytes& image, const platform::SettingsStore& settings,
                                              OnlineScreens& screens, const std::optional<std::string>& dataFolder,
                                              const UpdaterLaunch& launch);

// The second step, where the pedal's exchanges run: switches the device to
// update mode (or closes the link when it is there already). False when the
// switch failed.
bool handPedalToUpdater(device::HidDeviceLink& link);

// Ends a prepared handoff that cannot go on: shows `message`, removes the file.
void abandonHandoff(const PreparedHandoff& prepared, OnlineScreens& screens, const char* message);

// The last step for command-line tools: runs the updater, waits for it,
// deletes the file and shows the error when it failed. True when it exited
// with 0.
bool runPreparedHandoff(const PreparedHandoff& prepared, OnlineScreens& screens, const UpdaterLaunch& launch);

// The three steps in one, on the caller's thread (command-line tools): the
// caller is blocked while the updater runs. Without an updater the pedal is
// not touched. True when the whole image was written and the updater exited
// with 0.
bool runFirmwareHandoff(const Bytes& image, device::HidDeviceLink& link, const platform::SettingsStore& settings,
                        OnlineScreens& screens, const std::optional<std::string>& dataFolder,
                        const UpdaterLaunch& launch = {});

// The same handoff for a window, which goes on serving its events while the
// updater runs: the updater's end is noted on a watcher thread and finished
// on the window thread by finishIfEnded.
class FirmwareHandoff {
public:
    // Starts the updater of a prepared handoff whose pedal was handed over,
    // without waiting for it. Null when it could not start (the error is
    // shown and the file is gone).
    static std::unique_ptr<FirmwareHandoff> start(const PreparedHandoff& prepared, OnlineScreens& screens);

    // Window thread. While the updater runs: none. Once it has ended:
    // deletes the file, shows the error when it failed and answers whether
    // it succeeded (only once).
    std::optional<bool> finishIfEnded(OnlineScreens& screens);

    // An updater still running is left to finish on its own (a firmware
    // writer must never be stopped half-way); its file stays for it.
    ~FirmwareHandoff();
    FirmwareHandoff(const FirmwareHandoff&) = delete;
    FirmwareHandoff& operator=(const FirmwareHandoff&) = delete;

private:
    explicit FirmwareHandoff(std::string path);

    std::string m_path;
    std::mutex m_lock;
    std::optional<int> m_exitCode; // set by the watcher thread
    bool m_finished = false;
    std::unique_ptr<platform::ChildProcess> m_updater;
};

} // namespace online
