/*
 * Picks the hotplug source. QZ_HID set to sim:PATH, with a nonempty PATH, selects the simulator at
 * PATH; anything else selects the system's own notifications.
 */
#include "platform/hotplug/HotplugNotifier.h"

#include <cstdlib>
#include <cstring>

namespace platform {

std::unique_ptr<HotplugNotifier> startHotplugNotifier(HotplugCallback onChange)
{
    const char* selector = std::getenv("QZ_HID");
    if (selector && std::strncmp(selector, "sim:", 4) == 0 && selector[4] != '\0')
        return startSimHotplug(selector + 4, std::move(onChange));
    return startNativeHotplug(std::move(onChange));
}

} // namespace platform
