#pragma once
// Flashwell's values for the shared program start-up, and its rule of one
// interactive instance per user.
#include "flashwell/SfuFile.h"
#include "platform/instance/SingleInstance.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace flashwell {

inline constexpr const char* kWindowTitle = "Flashwell Updater";
inline constexpr const char* kWindowClass = "Flashwell-Main-C7WK0-3HYR7";
inline constexpr const char* kSettingsKey = "SOFTWARE\\Quorvane Zorada\\Firmware Updater\\1.00";
// The editor's poll timer (framework::CCEditor::kPollTimer) drives the
// page's display poll at this interval.
inline constexpr unsigned kPollTimerMs = 50;
inline constexpr device::DeviceVersion kProgramVersion{1, 1, 0};

// The maker's web site (control 11), unless the settings name another under
// kSettingsKey.
inline constexpr const char* kWebSiteValue = "WebSite";
inline constexpr const char* kDefaultWebSite = "https://www.quorvanezorada.com/";

// What a start asks for.
enum class StartKind {
    Window,            // no arguments: the updater window
    CommandLineUpdate, // -path: and -id: (or either)
    OpenFile,          // one file given, as a file manager opens it
};

// Whether this start goes on. A window start yields to a running instance,
// which is asked to come to the front; a file start yields too, handing the
// file over (`onRaise` runs in the owner, on its listener thread, with the
// file handed over or an empty text). A command-line update always goes on,
// and holds the name when nobody else does. `instance` keeps the name while
// it lives.
bool claimInstance(StartKind kind, platform::SingleInstance::RaiseRequest onRaise,
                   std::unique_ptr<platform::SingleInstance>& instance, const char* name = kWindowClass,
                   const std::string& file = {});

// The file of a start from the desktop ("flashwell FILE"): one argument that
// is not an option. Absolute, so that a running instance with another
// working folder finds it.
std::optional<std::string> fileToOpen(const std::vector<std::string>& arguments);

} // namespace flashwell
