#pragma once
// Runs a function later from the window thread's event loop, also while a
// box or menu runs its own nested loop. Each backend's event loop has one.

namespace platform::gui {

// False when there is no event loop to run it.
bool PostToEventLoop(void (*fn)());

} // namespace platform::gui
