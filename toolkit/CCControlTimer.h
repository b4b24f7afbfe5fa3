#pragma once
#include <cstdint>

namespace toolkit {

// Controls that animate themselves (flashing and pulsing buttons) run a
// repeating window timer each. Every such control takes an id of its own from
// here, above the ids windows and pages use, so that one control's ticks
// (message 518) never drive another.
constexpr uint32_t kFirstControlTimerId = 16384;
uint32_t NewControlTimerId();

} // namespace toolkit
