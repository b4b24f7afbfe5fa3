#pragma once
#include <array>
#include <cstdint>

namespace device {

// A version as the pedal reports it: major, minor and patch.
struct DeviceVersion {
    std::uint8_t major = 255, minor = 255, patch = 255;

    bool operator==(const DeviceVersion&) const = default;
    // Neither 0.0.0 nor 255.255.255.
    bool isValid() const;
    static DeviceVersion fromWord(std::uint32_t word); // major in bits 16-23
};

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
