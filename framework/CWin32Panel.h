#pragma once
#include "framework/CAudioEffect.h"
#include "framework/CBaseWindow.h"
#include "platform/hotplug/HotplugNotifier.h"

#include <functional>
#include <memory>
#include <string>

namespace framework {

// What tells one program's host window from another's.
struct ProgramWindow {
    std::string programKey; // settings key of the program's values
    std::string title;
    std::string className;
};

// The program's host window: a 640 x 440 frameless window, transparent where
// the page is magenta, centred when no position is remembered. It owns the
// effect object (and through it the editor), delivers device changes to
// the editor on the window thread, and runs the shutdown when it is closed.
class CWin32Panel : public CBaseWindow {
public:
    static constexpr const char* kFastPlotsValue = "EnableFastPlots";

    using HotplugStarter =
        std::function<std::unique_ptr<platform::HotplugNotifier>(platform::HotplugCallback onChange)>;
    using QuitFunction = std::function<void(int code)>;

    CWin32Panel(platform::SettingsStore& settings, const ProgramWindow& program, EditorFactory makeEditor);
    ~CWin32Panel() override;

    // How device changes are watched (platform::startHotplugNotifier by default).
    void setHotplugStarter(HotplugStarter starter) { m_hotplugStarter = std::move(starter); }
    // What ends the program's event loop at shutdown (EventLoop::Quit by default).
    void setQuit(QuitFunction quit) { m_quit = std::move(quit); }

    // Creates the window and everything in it, draws the page and shows it.
    // None when the window cannot be created; a window without content when
    // the effect object cannot be made.
    platform::gui::HostWindow* createMainWindow();

    CAudioEffect* effect() const { return m_effect.get(); }
    CCEditor* editor() const { return m_effect ? m_effect->editor() : nullptr; }

    // Device nodes changed: the editor probes, on the window thread.
    void deviceNodesChanged();
    int deviceChanges() const { return m_deviceChanges; }

    // The window's close: the editor closes, then the window goes.
    void OnCloseRequest() override;

protected:
    void onDestroying() override;

private:
    ProgramWindow m_program;
    EditorFactory m_makeEditor;
    std::unique_ptr<CAudioEffect> m_effect;
    HotplugStarter m_hotplugStarter;
    QuitFunction m_quit;
    std::unique_ptr<platform::HotplugNotifier> m_hotplug;
    int m_deviceChanges = 0;
};

} // namespace framework
