#include "device/DeviceVersion.h"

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

} // namespace device
