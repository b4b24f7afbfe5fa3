#include "online/FirmwareHandoff.h"

#include "base/Trace.h"
#include "device/HidDeviceLink.h"
#include "online/OnlineScreens.h"
#include "platform/process/ProcessRunner.h"
#include "platform/process/ProgramSearch.h"
#include "platform/settings/SettingsStore.h"

#include <cstdio>
#include <cstring>

namespace online {

namespace {

// The registry buffer of the updater path holds 512 bytes with its zero.
constexpr size_t kMaxUpdaterPath = 511;

bool startUpdater(const std::string& executable, const UpdaterLaunch& launch, const std::string& firmwarePath,
                  uint16_t productId)
{
    const auto arguments =
        updaterArguments(firmwarePath, device::kVendorId, static_cast<uint16_t>(productId | device::kUpdateModeBit));
    auto outcome = launch.run ? launch.run(executable, arguments) : platform::runProcess(executable, arguments);
    if (!outcome.started) {
        base::trace("Starting the updater %s failed: %s\n", executable.c_str(), std::strerror(outcome.errorCode));
        return false;
    }
    return outcome.exitCode == 0;
}

bool isExecutable(const std::string& path)
{
    return path.size() <= kMaxUpdaterPath && platform::isExecutableFile(path);
}

} // namespace

std::optional<std::string> findUpdater(const platform::SettingsStore& settings, const UpdaterLaunch& launch)
{
    if (auto configured = settings.getString(kUpdaterKey, "path"); configured && !configured->empty())
        return isExecutable(*configured) ? configured : std::nullopt;
    if (launch.fallback && isExecutable(*launch.fallback))
        return launch.fallback;
    return std::nullopt;
}

std::vector<std::string> updaterArguments(const std::string& firmwarePath, uint16_t vendorId, uint16_t productId)
{
    char id[32];
    std::snprintf(id, sizeof id, "-id:vid_%04x&pid_%04x", vendorId, productId);
    return {"-path:\"" + firmwarePath + "\"", id};
}

bool runFirmwareHandoff(const Bytes& image, device::HidDeviceLink& link, const platform::SettingsStore& settings,
                        OnlineScreens& screens, const std::optional<std::string>& dataFolder,
                        const UpdaterLaunch& launch)
{
    const std::string path = dataFolder ? *dataFolder + "/" + kFirmwareFileName : std::string(kFirmwareFileName);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        screens.showError(firmware_messages::kWriteFailed);
        return false;
    }
    const bool complete = std::fwrite(image.data(), 1, image.size(), file) == image.size();
    const bool closed = std::fclose(file) == 0;
    if (!complete || !closed) {
        // A partial file must never reach the updater, and the pedal stays
        // in normal mode: nothing has been touched yet.
        screens.showError(firmware_messages::kWriteFailed);
        std::remove(path.c_str());
        return false;
    }

    // Without an updater the pedal must not be left in its update mode.
    const std::optional<std::string> updater = findUpdater(settings, launch);
    if (!updater) {
        screens.showStatusText(firmware_messages::kUpdaterMissing);
        screens.showError(firmware_messages::kUpdaterFailed);
        std::remove(path.c_str());
        return false;
    }

    if (link.productId() == device::kUpdateModeProductId) {
        link.closeDevice(); // the updater opens the device itself
    } else if (!link.enterUpdateMode()) {
        screens.showError(firmware_messages::kUpdateModeFailed);
        std::remove(path.c_str());
        return false;
    }
    const bool updated = startUpdater(*updater, launch, path, link.productId());
    if (!updated)
        screens.showError(firmware_messages::kUpdaterFailed);
    std::remove(path.c_str());
    return updated;
}

} // namespace online
