#pragma once
#include "device/DeviceVersion.h"

#include <array>
#include <cstdint>

namespace device {

using UniqueId = std::array<std::uint8_t, 12>;

// Neither all 0x00 nor all 0xFF.
bool uniqueIdIsValid(const UniqueId& id);

// The labels and status line the identity refresh writes; the main screen
// implements it, and so do tools and tests.
class IdentityView {
public:
    virtual ~IdentityView() = default;
    virtual void setFirmwareLabel(const char* text) = 0;
    virtual void setHardwareLabel(const char* text) = 0;
    virtual void setStatusLine(const char* text) = 0;
};

} // namespace device
