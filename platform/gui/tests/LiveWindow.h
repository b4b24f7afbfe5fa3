#pragma once
// A page manager shown live in a surface window, exposed and active, as the
// GUI tests drive it.
#include "platform/gui/SurfaceWindow.h"
#include "toolkit/CCPageManager.h"

#include <QTest>

#include <memory>

// The window, or null when it was not exposed and activated.
inline std::unique_ptr<platform::gui::SurfaceWindow> OpenLiveWindow(toolkit::CCPageManager& manager)
{
    auto window = std::make_unique<platform::gui::SurfaceWindow>(manager);
    manager.SetDrawable(true);
    manager.SetLive(true);
    manager.RedrawAll();
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    return window;
}
