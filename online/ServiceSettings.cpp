/*
 * Reads the update server's address as "HOST" or "HOST:PORT" from the settings store. Any text
 * that cannot be used falls back to the built-in address.
 */
#include "online/ServiceSettings.h"

#include "online/StoredCredentials.h"
#include "platform/settings/SettingsStore.h"

#include <charconv>

namespace online {

std::optional<ServiceAddress> parseServiceAddress(std::string_view text)
{
    ServiceAddress address;
    // The last colon splits host from port, so "a:b:80" gives host "a:b" and port 80, and a text
    // with no colon keeps the ServiceAddress default port.
    const auto colon = text.rfind(':');
    std::string_view host = text;
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::string_view port = text.substr(colon + 1);
        unsigned value = 0;
        auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
        // "host:", "host:80x", "host:+80", "host:0" and "host:70000" are all refused. A port too
        // large for unsigned is refused through the from_chars error.
        if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            return std::nullopt;
        address.port = static_cast<uint16_t>(value);
    }
    // ":80" is refused here because its host is empty.
    if (host.empty())
        return std::nullopt;
    address.host = std::string(host);
    return address;
}

ServiceAddress serviceAddressFromSettings(const platform::SettingsStore& store)
{
    if (auto text = store.getString(kProgramKey, kUpdateServerValue)) {
        if (auto address = parseServiceAddress(*text))
            return *address;
    }
    return defaultServiceAddress();
}

} // namespace online
