/*
 * Turns the outcome of a device identity refresh into the three texts of an IdentityView. It
 * builds version labels with device::versionText, or uses the fixed texts for no device and for a
 * pedal this user may not open.
 */
#include "online/IdentityLabels.h"

#include "platform/hid/HidBus.h"

namespace online {

std::string firmwareLabel(const device::DeviceVersion& version)
{
    return "Firmware Version: " + device::versionText(version);
}

std::string hardwareLabel(const device::DeviceVersion& version)
{
    return "Hardware Version: " + device::versionText(version);
}

void showIdentity(IdentityView& view, device::IdentityRefresh refresh, const device::DeviceVersion& hardware,
                  const device::DeviceVersion& firmware)
{
    switch (refresh) {
    case device::IdentityRefresh::NoDevice:
        view.setFirmwareLabel(kDeviceNotConnectedText);
        view.setHardwareLabel("");
        view.setStatusLine("");
        break;
    case device::IdentityRefresh::VersionsRead:
        // The temporary strings live until the end of each full call, so the pointers stay valid
        // while the view reads them. This case leaves the status line as it was.
        view.setFirmwareLabel(firmwareLabel(firmware).c_str());
        view.setHardwareLabel(hardwareLabel(hardware).c_str());
        break;
    case device::IdentityRefresh::NotPermitted:
        view.setFirmwareLabel(kDeviceNotPermittedText);
        view.setHardwareLabel("");
        view.setStatusLine(platform::kHidPermissionAdvice);
        break;
    case device::IdentityRefresh::EnteringUpdateMode:
        break; // the device re-enumerates; the next change shows it
    }
}

} // namespace online
