#pragma once
// Flashwell's editor: it creates the updater page when it opens, runs the
// page's display poll on its 50 ms timer, and carries out the page's
// controls: the update and open buttons go to the page, the close button
// closes the program, the maker's logo opens the maker's web site.
#include "flashwell/CBackPage.h"
#include "flashwell/CommandLine.h"
#include "flashwell/OpenRequests.h"
#include "framework/CCEditor.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform {
class HidBus;
class SettingsStore;
} // namespace platform

namespace flashwell {

struct FlashwellOptions {
    std::shared_ptr<platform::HidBus> bus;
    FlowTiming timing;
    FlowClock* clock = nullptr;
    // The "Open File" dialog; the desktop's by default.
    std::function<std::optional<std::string>()> chooseFile;
    // Opens a link; the desktop's URL handler by default.
    std::function<void(const std::string& url)> openUrl;
    // Told after the window was raised for another start.
    std::function<void()> raised;
    // What later starts ask (come to the front, open a file as the open
    // button would), taken up by the poll.
    OpenRequests* openRequests = nullptr;
};

class FlashwellEditor : public framework::CCEditor {
public:
    // The editor passes the controls 8 to 16 to the program.
    static constexpr int32_t kFirstProgramControl = 8;
    static constexpr int32_t kLastProgramControl = 16;

    FlashwellEditor(framework::CAudioEffect& effect, platform::SettingsStore& settings, FlashwellOptions options);
    ~FlashwellEditor() override;

    void createContent() override;
    bool HandleManagerMessage(toolkit::CCMsg& msg) override;

    // The command-line update: the page shows the command-line texts, the
    // update starts when the device is there, and `exitFlag` receives its
    // outcome. Nothing happens unless both path and identity were given.
    void startFromCommandLine(const CommandLineRequest& request, std::atomic<bool>* exitFlag);

    CBackPage* page() const { return m_page; }
    // The address control 11 opens: the settings' value, or the maker's.
    std::string webSite() const;

    void deviceNodesChanged() override;
    void deviceChangesAnnounced() override;

protected:
    void onPoll() override;
    bool pollHasWork() const override;
    // A firmware write is never cut short by a close or a stop signal.
    bool closeMustWait() const override;

private:
    platform::SettingsStore& m_settings;
    FlashwellOptions m_options;
    CBackPage* m_page = nullptr;
};

} // namespace flashwell
