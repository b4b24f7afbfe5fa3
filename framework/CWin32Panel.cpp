/*
 * Creates and runs the program's host window around an effect object that owns the editor.
 * createMainWindow makes the window, the effect and the drawn page, shows the window and starts
 * the device-change notifier. The notifier's callbacks are posted to the window thread, where
 * deviceNodesChanged handles them under the page lock. Closing closes the editor and destroys the
 * window; onDestroying then stops the notifier, releases the effect and calls the quit function,
 * in that order.
 */
#include "framework/CWin32Panel.h"

#include "base/Trace.h"
#include "framework/CCEditor.h"
#include "platform/settings/SettingsStore.h"
#include "toolkit/CCToolkit.h"

#include <exception>

namespace framework {

CWin32Panel::CWin32Panel(platform::SettingsStore& settings, const ProgramWindow& program, EditorFactory makeEditor)
    : CBaseWindow(settings, program.programKey), m_program(program), m_makeEditor(std::move(makeEditor)),
      m_hotplugStarter(platform::startHotplugNotifier), m_quit(platform::gui::EventLoop::Quit)
{
    className = program.className;
    width = CCEditor::kWidth;
    height = CCEditor::kHeight;
    centre = true;
}

CWin32Panel::~CWin32Panel()
{
    destroyWindow();
}

platform::gui::HostWindow* CWin32Panel::createMainWindow()
{
    platform::gui::HostWindow* host = create(m_program.title);
    if (!host)
        return nullptr;
    base::traceStartMark("host window made");
    // Only a stored nonzero value turns fast plots on; a missing value or 0 leaves the toolkit's
    // current setting as it is.
    if (auto fast = settings().getDword(programKey(), kFastPlotsValue); fast && *fast != 0)
        toolkit::SetFastPlots(true);

    // A throwing editor factory leaves m_effect empty, so editor() returns null from here on and
    // the window is still shown, only without content.
    try {
        m_effect = std::make_unique<CAudioEffect>(m_makeEditor);
    } catch (const std::exception& e) {
        base::trace("The effect object could not be created: %s\n", e.what());
        m_effect.reset();
    }
    CCEditor* ed = editor();
    if (ed) {
        ed->open(*host);
        base::traceStartMark("editor open, page built");
        // The page stays locked while the editor becomes drawable and redraws everything.
        toolkit::CCPageLock lock(*ed);
        ed->SetDrawable(true);
        ed->RedrawAll();
        base::traceStartMark("page drawn");
    }
    host->SetColourKey(true);
    host->Show();
    host->Raise();
    base::traceStartMark("window shown");
    if (ed) {
        ed->SetLive(true);
        // Changes are announced on the notifier's thread and handled here.
        // (a posted call is dropped once the window is gone, and the window
        // goes before this object).
        m_hotplug = m_hotplugStarter([this, host] { host->Post([this] { deviceNodesChanged(); }); });
        // The editor is told that changes will be announced only when the starter actually
        // returned a notifier.
        if (m_hotplug)
            ed->deviceChangesAnnounced();
    }
    return host;
}

void CWin32Panel::deviceNodesChanged()
{
    CCEditor* ed = editor();
    // Also returns once the window is being destroyed, which covers a change that was posted just
    // before the shutdown.
    if (!ed || destroying)
        return;
    toolkit::CCPageLock lock(*ed);
    ++m_deviceChanges;
    ed->deviceNodesChanged();
}

void CWin32Panel::OnCloseRequest()
{
    // While the editor defers the close, nothing is closed and the window stays open.
    if (CCEditor* ed = editor(); ed && ed->deferCloseWhileBusy())
        return;
    if (CCEditor* ed = editor()) {
        toolkit::CCPageLock lock(*ed);
        ed->close();
    }
    destroyWindow();
}

void CWin32Panel::onDestroying()
{
    // No more device changes; then the effect, its editor and everything the
    // editor owns.
    m_hotplug.reset();
    m_effect.reset();
    // An empty quit function is skipped.
    if (m_quit)
        m_quit(0);
}

} // namespace framework
