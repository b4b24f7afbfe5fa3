#pragma once
// Flashwell's values for the shared program start-up, and its rule of one
// interactive instance per user.
#include "flashwell/SfuFile.h"
#include "platform/instance/SingleInstance.h"

#include <memory>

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

// Whether this start goes on. A start without arguments yields to a running
// instance, which is asked to come to the front (`onRaise` runs in the owner,
// on its listener thread); a start with arguments always goes on, and holds
// the name when nobody else does. `instance` keeps the name while it lives.
bool claimInstance(bool hasArguments, platform::SingleInstance::RaiseRequest onRaise,
                   std::unique_ptr<platform::SingleInstance>& instance, const char* name = kWindowClass);

} // namespace flashwell
