#pragma once
#include "device/DeviceVersion.h"

#include <array>
#include <cstdint>

namespace device {

using UniqueId = std::array<std::uint8_t, 12>;

// Neither all 0x00 nor all 0xFF.
bool uniqueIdIsValid(const UniqueId& id);

// What the identity refresh found, for the screens to show.
enum class IdentityRefresh {
    NoDevice,           // nothing connected: no I/O was made
    VersionsRead,       // the link holds the versions, valid or not after its tries
    NotPermitted,       // the pedal is there, but this user may not open it: nothing was read
    EnteringUpdateMode, // a bootloader without firmware was asked to enter update mode; nothing to show
};

} // namespace device
