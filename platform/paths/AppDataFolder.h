#pragma once
#include <optional>
#include <string>

namespace platform {

// The user's application-data folder for these programs:
// $XDG_DATA_HOME/quorvane-zorada, or ~/.local/share/quorvane-zorada when
// XDG_DATA_HOME is unset or not absolute. Created (with its parents) when
// missing; none when it cannot be found or created.
std::optional<std::string> applicationDataFolder();

} // namespace platform
