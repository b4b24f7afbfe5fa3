#pragma once
// A version as the pedal and its firmware files carry it: major, minor and
// patch. Tunedeck reads it from the device, Flashwell from the device and
// from the file header.
#include <compare>
#include <cstdint>
#include <string>

namespace device {

struct DeviceVersion {
    std::uint8_t major = 255, minor = 255, patch = 255;

    friend bool operator==(const DeviceVersion&, const DeviceVersion&) = default;
    // Major, minor and patch compared in that order.
    friend auto operator<=>(const DeviceVersion&, const DeviceVersion&) = default;

    // Neither 0.0.0 nor 255.255.255.
    bool isValid() const;
    // The 32-bit word of the versions reply: major in bits 16-23, minor in
    // bits 8-15, patch in bits 0-7.
    static DeviceVersion fromWord(std::uint32_t word);
};

// The version as people read it, "M.m.pp": major and minor as they are, the
// patch with two digits (1.4.02). The screens and the tools print it so.
std::string versionText(const DeviceVersion& version);

} // namespace device
