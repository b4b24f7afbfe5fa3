#pragma once
#include "toolkit/CCPanel.h"

#include <cstdint>

namespace toolkit {

class CCPageManager;

// A picture (with any controls added to it) shown over the whole page as the
// modal panel, centred in the window; any click, inside or outside, closes
// it.
class CCSplashScreen : public CCModalPanel {
public:
    explicit CCSplashScreen(uint32_t backgroundId, CCPageObject* listener = nullptr);

    // Centres the splash in the manager and opens it as the modal panel; the
    // manager owns it from then on and deletes it when it closes.
    void Show(CCPageManager& manager);
};

} // namespace toolkit
