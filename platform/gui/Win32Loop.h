#pragma once
// What the Windows host window shares with the event loop: the loop's
// message-only window and the message that carries a posted call to it.
#include <windows.h>

namespace platform::gui {

// The message whose LPARAM is a posted call (see runPostedCall).
constexpr UINT kRunPostedCall = WM_APP + 2;

// The loop's message-only window; null before the loop exists.
HWND loopWindow();

// Runs and frees the call a kRunPostedCall message carried.
void runPostedCall(LPARAM call);

} // namespace platform::gui
