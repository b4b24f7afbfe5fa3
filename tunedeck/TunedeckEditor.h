#pragma once
#include "framework/CCEditor.h"
#include "framework/CPrefs.h"
#include "online/GravikProcess.h"
#include "tunedeck/PageScreens.h"
#include "tunedeck/TunedeckEvent.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {
class HidBus;
class SettingsStore;
} // namespace platform

namespace tunedeck {

class CBackPage;
class CLoginPanel;

struct TunedeckOptions {
    std::shared_ptr<platform::HidBus> bus;
    online::GravikOptions online;
    uint32_t pollMs = framework::CCEditor::kPollMs;
    // Opens a help link; the desktop's URL handler by default.
    std::function<void(const std::string& url)> openUrl;
    std::function<void(TunedeckEvent, int value, const std::string& text)> observe;
};

// Tunedeck's editor: when it opens it creates the online coordinator, the
// main page and the preference store and probes the pedal once the window
// has painted; it turns the account, login and cancel commands into calls on
// the coordinator, runs its poll every 500 ms and probes on device changes.
// The firmware updater runs beside the window, which stays live and says so
// on its status line.
class TunedeckEditor : public framework::CCEditor {
public:
    static constexpr int32_t kAccountCommand = 143;
    static constexpr int32_t kLoginOkCommand = 144;
    static constexpr int32_t kLoginCancelCommand = 145;

    TunedeckEditor(framework::CAudioEffect& effect, platform::SettingsStore& settings, TunedeckOptions options);
    ~TunedeckEditor() override;

    void createContent() override;
    void deviceNodesChanged() override;

    online::GravikProcess* process() const { return m_process.get(); }
    CBackPage* mainPage() const { return m_page; }
    framework::CPrefs* preferences() const { return m_prefs.get(); }
    CLoginPanel* loginPanel() const;
    platform::SettingsStore& settings() const { return m_settings; }

    void openUrl(const std::string& url);
    void notify(TunedeckEvent event, int value, const std::string& text = {});

protected:
    bool onCommand(const toolkit::CCMsg& msg) override;
    void onPoll() override;
    bool pollHasWork() const override;

private:
    // Probes the pedal unless that was done since the content was made.
    void probePending();

    platform::SettingsStore& m_settings;
    TunedeckOptions m_options;
    PageScreens m_screens;
    std::unique_ptr<online::GravikProcess> m_process;
    std::unique_ptr<framework::CPrefs> m_prefs;
    CBackPage* m_page = nullptr;
    bool m_probePending = false;
    // Cleared when the editor goes: calls posted to the window check it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tunedeck
