#pragma once
#include <cstdint>

namespace platform::gui {

// The toolkit's virtual key code for a Qt key (0 when it has none). Keypad
// digits arrive as Qt's digit keys and so map to the digit codes 48-57.
int32_t VirtualKeyFor(int qtKey);

} // namespace platform::gui
