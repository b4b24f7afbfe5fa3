#pragma once
// Tunedeck's identity: its settings key, window title and class, version
// and the name its message boxes carry.
#include "framework/CWin32Panel.h"
#include "online/StoredCredentials.h"

namespace tunedeck {

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 0;
inline constexpr int kVersionPatch = 3;

inline constexpr const char* kProgramName = "Tunedeck";
inline constexpr const char* kWindowTitle = "Quorvane Zorada Ridodir";
inline constexpr const char* kWindowClass = "ClassicGravik-Window";
// The updater started for firmware when the settings name none.
inline constexpr const char* kUpdaterProgram = "flashwell";

inline framework::ProgramWindow programWindow()
{
    return {online::kProgramKey, kWindowTitle, kWindowClass};
}

} // namespace tunedeck
