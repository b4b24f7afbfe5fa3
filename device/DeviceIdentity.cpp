/*
 * Tells a usable unique identifier from a blank one: all 0x00 or all 0xFF is refused.
 */
#include "device/DeviceIdentity.h"

namespace device {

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
