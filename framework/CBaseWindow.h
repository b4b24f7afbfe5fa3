#pragma once
#include "framework/WindowPosition.h"
#include "platform/gui/HostWindow.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class SettingsStore;
}

namespace framework {

// A top-level window of fixed size that remembers where it was: its
// position is read from the program's settings key when it is created and
// written back when it is destroyed.
class CBaseWindow : public platform::gui::HostWindowClient {
public:
    static constexpr const char* kPositionValue = "MainWindow_p";
    static constexpr const char* kSizeValue = "MainWindow_s";

    CBaseWindow(platform::SettingsStore& settings, std::string programKey);
    ~CBaseWindow() override;
    CBaseWindow(const CBaseWindow&) = delete;
    CBaseWindow& operator=(const CBaseWindow&) = delete;

    // Creates the window (once) and places it; the existing one when there is.
    platform::gui::HostWindow* create(const std::string& title);
    // Runs the shutdown: the derived part first, then the position is stored
    // and the window goes. Only the first call acts.
    void destroyWindow();

    platform::gui::HostWindow* window() const { return m_window.get(); }
    const std::string& programKey() const { return m_programKey; }
    platform::SettingsStore& settings() const { return m_settings; }

    // A close asked by the user or the window system.
    void OnCloseRequest() override { destroyWindow(); }

    // Fields of the window record.
    std::string className = "ClassicGravik-Window";
    std::string positionValueName = kPositionValue;
    int32_t x = 100, y = 100;
    int32_t width = 50, height = 50;
    bool centre = false;
    bool destroying = false;

protected:
    // Called just before the window is made; may change its description.
    virtual void adjustClass(platform::gui::HostWindowSetup&) {}
    // Called once the window exists and is placed.
    virtual void onCreated() {}
    // The derived part of the shutdown, while the window still exists.
    virtual void onDestroying() {}

    // Moves the window to the stored position; false when none is stored.
    bool restorePosition();
    void storePosition();

private:
    platform::SettingsStore& m_settings;
    std::string m_programKey;
    std::unique_ptr<platform::gui::HostWindow> m_window;
};

} // namespace framework
