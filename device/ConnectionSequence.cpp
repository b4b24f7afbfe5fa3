/*
 * Performs a device link's reads on connection: identity first, then configuration, then user
 * settings. It stops after identity when disconnected or not permitted.
 */
#include "device/ConnectionSequence.h"

namespace device {

ConnectionReadout runConnectionSequence(HidDeviceLink& link, bool connected)
{
    ConnectionReadout readout;
    readout.identity = link.refreshIdentity(connected);
    if (!connected || readout.identity == IdentityRefresh::NotPermitted)
        return readout;
    readout.configurationRead = true;
    // An update-mode device at firmware 1.0.0 gets placeholder configuration bytes 0 to 9, and
    // settingsRead stays false.
    if (link.productId() == kUpdateModeProductId && link.firmwareVersion() == DeviceVersion{1, 0, 0}) {
        for (std::uint8_t i = 0; i < 10; ++i)
            readout.configuration.push_back(i);
        return readout;
    }
    readout.configuration = link.readConfiguration(connected);
    readout.settingsRead = true;
    readout.userSettings = link.readUserSettings(connected);
    return readout;
}

} // namespace device
