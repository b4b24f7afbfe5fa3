/*
 * Hands a firmware image to an external updater: writes it to a temporary file, finds the updater,
 * switches the pedal to update mode and runs the updater, removing the file when it ends or a step
 * fails. The free functions block the caller. FirmwareHandoff starts the updater without waiting,
 * records its exit code from the watcher thread under a mutex, and lets the window thread collect
 * the outcome through finishIfEnded.
 */
#include "online/FirmwareHandoff.h"

#include "base/Trace.h"
#include "device/HidDeviceLink.h"
#include "online/OnlineScreens.h"
#include "platform/paths/HandedOverFile.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessRunner.h"
#include "platform/process/ProgramSearch.h"
#include "platform/settings/SettingsStore.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace online {

namespace {

// The registry buffer of the updater path holds 512 bytes with its zero.
constexpr size_t kMaxUpdaterPath = 511;

// Longer paths are refused even when the file exists.
bool isExecutable(const std::string& path)
{
    return path.size() <= kMaxUpdaterPath && platform::isExecutableFile(path);
}

// The pedal re-enumerates in update mode as 0x8002, whatever its normal
// product identifier: that is the identity the updater must look for.
std::vector<std::string> argumentsFor(const std::string& firmwarePath)
{
    return updaterArguments(firmwarePath, device::kVendorId, device::kUpdateModeProductId);
}

void traceStartFailure(const std::string& executable, int errorCode)
{
    base::trace("Starting the updater %s failed: %s\n", executable.c_str(), std::strerror(errorCode));
}

// The file is removed on success and failure alike; the error is shown only on failure.
bool finishHandoff(const std::string& path, bool updated, OnlineScreens& screens)
{
    if (!updated)
        screens.showError(firmware_messages::kUpdaterFailed);
    std::remove(path.c_str());
    return updated;
}

} // namespace

void removeLeftBehindFirmware(const std::optional<std::string>& dataFolder)
{
    if (!dataFolder)
        return;
    const std::string path = *dataFolder + "/" + kFirmwareFileName;
    // 0 means removed and ENOENT means there was nothing; any other code leaves the file and is
    // only traced.
    const int result = platform::HandedOverFile::removeIfLeftBehind(path, kHandoffQuietTime);
    if (result == 0)
        base::trace("Removed %s, left by an earlier firmware update\n", path.c_str());
    else if (result != ENOENT)
        base::trace("%s left in place: %s\n", path.c_str(), std::strerror(result));
}

std::optional<std::string> findUpdater(const platform::SettingsStore& settings, const UpdaterLaunch& launch)
{
    // A configured path that is set but not executable yields none: the fallback is tried only
    // when the setting is absent or empty.
    if (auto configured = settings.getString(kUpdaterKey, "path"); configured && !configured->empty())
        return isExecutable(*configured) ? configured : std::nullopt;
    if (launch.fallback && isExecutable(*launch.fallback))
        return launch.fallback;
    return std::nullopt;
}

std::vector<std::string> updaterArguments(const std::string& firmwarePath, uint16_t vendorId, uint16_t productId)
{
    char id[32];
    // Lower-case hex padded to four digits: vendor 0x1234 and product 0x8002 give
    // -id:vid_1234&pid_8002, 21 characters within the 32-byte buffer.
    std::snprintf(id, sizeof id, "-id:vid_%04x&pid_%04x", vendorId, productId);
    return {"-path:\"" + firmwarePath + "\"", id};
}

std::optional<PreparedHandoff> prepareHandoff(const Bytes& image, const platform::SettingsStore& settings,
                                              OnlineScreens& screens, const std::optional<std::string>& dataFolder,
                                              const UpdaterLaunch& launch)
{
    const std::string path = dataFolder ? *dataFolder + "/" + kFirmwareFileName : std::string(kFirmwareFileName);
    // Mode wb truncates a file of the same name left by an earlier handoff.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        screens.showError(firmware_messages::kWriteFailed);
        return std::nullopt;
    }
    // An empty image counts as complete, since writing zero bytes returns zero.
    const bool complete = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    // fclose is checked too: buffered bytes may fail to reach the disk only when the file is
    // closed.
    const bool closed = std::fclose(file) == 0;
    if (!complete || !closed) {
        // A partial file must never reach the updater, and the pedal stays
        // in normal mode: nothing has been touched yet.
        screens.showError(firmware_messages::kWriteFailed);
        std::remove(path.c_str());
        return std::nullopt;
    }

    // Without an updater the pedal must not be left in its update mode.
    const std::optional<std::string> updater = findUpdater(settings, launch);
    if (!updater) {
        screens.showStatusText(firmware_messages::kUpdaterMissing);
        screens.showError(firmware_messages::kUpdaterFailed);
        std::remove(path.c_str());
        return std::nullopt;
    }
    return PreparedHandoff{path, *updater};
}

bool handPedalToUpdater(device::HidDeviceLink& link)
{
    // A pedal already enumerating with the update-mode identifier needs no switch; only the link
    // is released.
    if (link.productId() == device::kUpdateModeProductId) {
        link.closeDevice(); // the updater opens the device itself
        return true;
    }
    return link.enterUpdateMode();
}

void abandonHandoff(const PreparedHandoff& prepared, OnlineScreens& screens, const char* message)
{
    screens.showError(message);
    std::remove(prepared.path.c_str());
}

bool runPreparedHandoff(const PreparedHandoff& prepared, OnlineScreens& screens, const UpdaterLaunch& launch)
{
    const auto arguments = argumentsFor(prepared.path);
    const auto outcome =
        launch.run ? launch.run(prepared.executable, arguments) : platform::runProcess(prepared.executable, arguments);
    if (!outcome.started)
        traceStartFailure(prepared.executable, outcome.errorCode);
    // Success needs both a started process and exit code 0; a process that never started counts as
    // failed whatever exitCode holds.
    return finishHandoff(prepared.path, outcome.started && outcome.exitCode == 0, screens);
}

bool runFirmwareHandoff(const Bytes& image, device::HidDeviceLink& link, const platform::SettingsStore& settings,
                        OnlineScreens& screens, const std::optional<std::string>& dataFolder,
                        const UpdaterLaunch& launch)
{
    const auto prepared = prepareHandoff(image, settings, screens, dataFolder, launch);
    if (!prepared)
        return false;
    // A failed switch removes the file already written, so no failing step leaves it behind.
    if (!handPedalToUpdater(link)) {
        abandonHandoff(*prepared, screens, firmware_messages::kUpdateModeFailed);
        return false;
    }
    return runPreparedHandoff(*prepared, screens, launch);
}

std::unique_ptr<FirmwareHandoff> FirmwareHandoff::start(const PreparedHandoff& prepared, OnlineScreens& screens)
{
    std::unique_ptr<FirmwareHandoff> handoff(new FirmwareHandoff(prepared.path));
    // The completion captures this raw pointer; it stays valid because the destructor resets
    // m_updater before any member goes.
    FirmwareHandoff* self = handoff.get();
    // Read only when start returns null, for its errorCode.
    platform::ProcessOutcome failure;
    handoff->m_updater = platform::ChildProcess::start(
        prepared.executable, argumentsFor(prepared.path),
        [self](const platform::ProcessOutcome& outcome) {
            // The completion runs on the watcher thread while finishIfEnded reads the code on the
            // window thread, hence the lock.
            std::lock_guard lock(self->m_lock);
            self->m_exitCode = outcome.exitCode;
        },
        &failure);
    if (!handoff->m_updater) {
        traceStartFailure(prepared.executable, failure.errorCode);
        finishHandoff(prepared.path, false, screens);
        return nullptr;
    }
    return handoff;
}

FirmwareHandoff::FirmwareHandoff(std::string path) : m_path(std::move(path)) {}

FirmwareHandoff::~FirmwareHandoff()
{
    // Stops the watcher first: its completion writes into this object.
    m_updater.reset();
}

std::optional<bool> FirmwareHandoff::finishIfEnded(OnlineScreens& screens)
{
    std::optional<int> exitCode;
    {
        std::lock_guard lock(m_lock);
        // The code is copied under the lock and acted on outside it, so screen output and file
        // removal never hold the mutex against the watcher.
        exitCode = m_exitCode;
    }
    // m_finished changes only here; once set, every later call answers none.
    if (m_finished || !exitCode)
        return std::nullopt;
    m_finished = true;
    base::trace("Updater ended with %d\n", *exitCode);
    return finishHandoff(m_path, *exitCode == 0, screens);
}

} // namespace online
