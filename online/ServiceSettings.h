#pragma once

#include "online/CHttpComms.h"

#include <optional>
#include <string_view>

namespace platform {
class SettingsStore;
}

namespace online {

// "HOST" or "HOST:PORT" (port 1-65535; 80 when absent). None for an empty
// host or a bad port.
std::optional<ServiceAddress> parseServiceAddress(std::string_view text);

// The update server named by the "UpdateServer" text value under the program
// key, or the built-in address when the value is missing or unusable.
ServiceAddress serviceAddressFromSettings(const platform::SettingsStore& store);

inline constexpr const char* kUpdateServerValue = "UpdateServer";

} // namespace online
