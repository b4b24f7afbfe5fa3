#pragma once
#include "device/HidDeviceLink.h"

namespace device {

// What the connection sequence hands to its owner after a device change.
struct ConnectionReadout {
    IdentityRefresh identity = IdentityRefresh::NoDevice; // what the screens show of the identity
    bool configurationRead = false;                       // `configuration` replaces the owner's copy
    bool settingsRead = false;                            // `userSettings` replaces the owner's copy
    std::vector<std::uint8_t> configuration;
    std::vector<std::uint8_t> userSettings;
};

// Runs after a probe reported a change: refreshes the identity and, when
// connected, reads the configuration and user settings. A device in update
// mode that reports firmware 1.0.0 has no readable areas; it is described
// by the fixed configuration 00 01 .. 09 instead.
ConnectionReadout runConnectionSequence(HidDeviceLink& link, bool connected);

} // namespace device
