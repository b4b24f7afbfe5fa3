#include "platform/hid/HidBus.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string hidIdentityText(std::uint16_t vendorId, std::uint16_t productId)
{
    char text[32];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", vendorId, productId);
    return text;
}

std::shared_ptr<HidBus> systemHidBus()
{
    const char* selector = std::getenv("QZ_HID");
    if (selector && std::strncmp(selector, "sim:", 4) == 0 && selector[4] != '\0')
        return makeSimHidBus(selector + 4);
    return makeHidapiBus();
}

} // namespace platform
