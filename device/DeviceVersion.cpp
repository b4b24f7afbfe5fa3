/*
 * Checks, unpacks and prints pedal versions; 255.255.255 is both the default and invalid, so an
 * unread version never passes isValid.
 */
#include "device/DeviceVersion.h"

#include <cstdio>

namespace device {

bool DeviceVersion::isValid() const
{
    return *this != DeviceVersion{0, 0, 0} && *this != DeviceVersion{255, 255, 255};
}

DeviceVersion DeviceVersion::fromWord(std::uint32_t word)
{
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word)};
}

std::string versionText(const DeviceVersion& version)
{
    char text[16];
    // A patch of 2 prints as 02, so 1.4.2 becomes "1.4.02".
    std::snprintf(text, sizeof text, "%d.%d.%02d", version.major, version.minor, version.patch);
    return text;
}

} // namespace device
