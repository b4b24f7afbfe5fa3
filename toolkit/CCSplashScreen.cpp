#include "toolkit/CCSplashScreen.h"

#include "toolkit/CCPageManager.h"

namespace toolkit {

namespace {

// Closes on a click outside and on a click inside that nothing in it takes.
constexpr int32_t kClosesOnAnyClick = 0;

} // namespace

CCSplashScreen::CCSplashScreen(uint32_t backgroundId, CCPageObject* l)
    : CCModalPanel({0, 0}, backgroundId, kClosesOnAnyClick, l)
{}

void CCSplashScreen::Show(CCPageManager& manager)
{
    const CCRect& window = manager.rect;
    MoveTo(window.left + (window.Width() - rect.Width()) / 2, window.top + (window.Height() - rect.Height()) / 2);
    manager.ShowModal(this);
}

} // namespace toolkit
