#include "flashwell/HeadlessUpdate.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"

#include <chrono>
#include <ostream>
#include <thread>

namespace flashwell {
namespace {

bool waitForDevice(UpdaterDevice& device, const std::string& identity, const HeadlessTiming& timing)
{
    const std::uint32_t start = base::monotonicMs();
    for (;;) {
        if (device.openByIdentity(identity))
            return true;
        if (base::elapsedMs(start, base::monotonicMs()) >= static_cast<std::uint32_t>(timing.deviceWaitMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(timing.devicePollMs));
    }
}

RunOutcome fail(std::ostream& out, const char* reason)
{
    out << "-- Update Error! --\n" << reason << std::endl;
    return RunOutcome::UpdateFailed;
}

} // namespace

RunOutcome runHeadlessUpdate(std::shared_ptr<platform::HidBus> bus, const CommandLineRequest& request,
                             std::ostream& out, const HeadlessTiming& timing)
{
    if (!request.complete())
        return RunOutcome::Interactive;
    out << "Update ready.\nPlease connect the device you wish to update." << std::endl;

    UpdaterDevice device(std::move(bus), timing.transferTimeoutMs);
    if (!waitForDevice(device, *request.identity, timing))
        return fail(out, "Device not found");
    if (device.readVersions()) {
        auto h = device.hardwareVersion();
        auto f = device.firmwareVersion();
        base::trace("Flashwell: hardware %d.%d.%02d, firmware %d.%d.%02d\n", h.major, h.minor, h.patch, f.major,
                    f.minor, f.patch);
    }
    if (!device.load(*request.path))
        return fail(out, "Update file not found, or corrupt");

    out << "Updating " << device.file().deviceName() << "\nPlease don't interrupt or unplug the device." << std::endl;
    int shown = -1;
    auto progress = [&](int percent) {
        if (percent == shown)
            return;
        shown = percent;
        out << "Progress: " << percent << "%" << std::endl;
    };
    if (!updateWithRetries(device, progress, timing.retry)) {
        // The device stays in its bootloader, where a partly written image
        // cannot run and the next attempt finds it again.
        device.close();
        out << "-- Update Error! --" << std::endl;
        return RunOutcome::UpdateFailed;
    }
    device.switchMode();
    device.close();
    out << "Update successful." << std::endl;
    return RunOutcome::UpdateSucceeded;
}

} // namespace flashwell
