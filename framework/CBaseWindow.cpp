/*
 * Creates the host window once and places it: first at x and y, then at a stored position fitted
 * onto the primary screen or, when none is stored, centred if asked. On shutdown the derived hook
 * runs first, then the position is written to the settings and the window is released.
 */
#include "framework/CBaseWindow.h"

#include "base/ProgramName.h"
#include "platform/settings/SettingsStore.h"

#include <cerrno>
#include <cstdio>

namespace framework {

CBaseWindow::CBaseWindow(platform::SettingsStore& settings, std::string programKey)
    : m_settings(settings), m_programKey(std::move(programKey))
{}

CBaseWindow::~CBaseWindow() = default;

platform::gui::HostWindow* CBaseWindow::create(const std::string& title)
{
    // A second call returns the existing window without placing it again or calling onCreated.
    if (m_window)
        return m_window.get();
    platform::gui::HostWindowSetup setup{title, className, width, height};
    adjustClass(setup);
    m_window = platform::gui::HostWindow::Create(setup, *this);
    if (!m_window)
        return nullptr;
    m_window->MoveTo(x, y);
    // Centring happens only when no position is stored, so a restored position always wins.
    if (!restorePosition() && centre) {
        const WindowPoint p = centredOn(m_window->PrimaryScreen().screen, width, height);
        m_window->MoveTo(p.x, p.y);
    }
    onCreated();
    return m_window.get();
}

bool CBaseWindow::restorePosition()
{
    const auto stored = m_settings.getDword(m_programKey, positionValueName);
    if (!stored)
        return false;
    // The stored value is decoded and fitted into the primary screen's available area for the
    // window's size.
    const WindowPoint p = clampIntoArea(decodePosition(*stored), width, height, m_window->PrimaryScreen().available);
    m_window->MoveTo(p.x, p.y);
    return true;
}

void CBaseWindow::storePosition()
{
    const toolkit::CCRect frame = m_window->Frame();
    // The window is closing: there is nowhere left to show a message, and
    // the settings' other values stay as they were.
    if (const auto written =
            m_settings.setDword(m_programKey, positionValueName, encodePosition({frame.left, frame.top}));
        !written)
        std::fprintf(stderr, "%s: the window position was not saved: %s\n", base::programShortName(),
                     written.error.c_str());
}

void CBaseWindow::destroyWindow()
{
    if (destroying || !m_window)
        return;
    // The flag is set before the hooks run, so a call that comes again during onDestroying returns
    // at once.
    destroying = true;
    onDestroying();
    storePosition();
    m_window.reset();
}

} // namespace framework
