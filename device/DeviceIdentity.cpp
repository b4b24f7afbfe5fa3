#include "device/DeviceIdentity.h"

namespace device {

bool DeviceVersion::isValid() const
{
    return !(*this == DeviceVersion{0, 0, 0}) && !(*this == DeviceVersion{255, 255, 255});
}

DeviceVersion DeviceVersion::fromWord(std::uint32_t word)
{
    return {static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 8),
            static_cast<std::uint8_t>(word)};
}

bool uniqueIdIsValid(const UniqueId& id)
{
    bool allZero = true, allOnes = true;
    for (auto b : id) {
        allZero &= b == 0x00;
        allOnes &= b == 0xFF;
    }
    return !allZero && !allOnes;
}

} // namespace device
