#pragma once
// Flashwell's one page: the version label, the message text, the progress
// bar and the update, open and close buttons over the updater card. What it
// shows comes from the updater flow, which it owns (and with it the worker
// thread and the device).
#include "flashwell/UpdaterFlow.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCPage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace toolkit {
class CCMultiLineTextCtrl;
class CCOnOffButton;
class CCSimpleProgress;
class CCStaticTextCtrl;
class CCTextButton;
} // namespace toolkit

namespace flashwell {

// What the page needs from its program beyond the toolkit.
struct PageServices {
    std::function<std::optional<std::string>()> chooseFile; // the "Open File" dialog
    std::function<bool(const std::string&)> ask;            // a yes/no question
    std::function<void(const std::string&)> error;          // an error box
    std::function<void()> close;                            // the close button's action
    std::function<void()> workerChanged;                    // any thread: the display poll has something to show
};

class CBackPage : public toolkit::CCPage, public UpdaterView {
public:
    static constexpr int kKind = 106;
    static constexpr uint32_t kBackground = 200;
    static constexpr uint32_t kProgressBar = 202;
    static constexpr uint32_t kProgressFrame = 203;
    static constexpr uint32_t kUpdateStrip = 204;
    static constexpr uint32_t kOpenStrip = 205;
    static constexpr uint32_t kCloseStrip = 206;
    // Control tags.
    static constexpr int32_t kProgressId = 0;
    static constexpr int32_t kVersionId = 4;
    static constexpr int32_t kWebSiteId = 11;
    static constexpr int32_t kUpdateId = 13;
    static constexpr int32_t kOpenId = 14;
    static constexpr int32_t kMessageId = 14;
    static constexpr int32_t kCloseId = 15;

    CBackPage(std::shared_ptr<platform::HidBus> bus, PageServices services, FlowTiming timing = {},
              FlowClock* clock = nullptr);
    // The flow goes first: the worker is stopped and the device closed
    // before the controls go.
    ~CBackPage() override;

    void Build() override;
    UpdaterFlow& flow() { return *m_flow; }
    // The display poll (every 50 ms while it has work).
    void poll() { m_flow->poll(); }
    bool pollHasWork() const { return m_flow->pollHasWork(); }

    // UpdaterView.
    void showMessage(const std::vector<std::string>& lines) override;
    void showProgressBar(bool shown) override;
    void setProgress(int percent) override;
    void setUpdateButton(bool on) override;
    void showButtons(bool shown) override;
    bool confirm(const std::string& question) override;
    std::optional<std::string> chooseFile() override;
    void reportFileNotOpened(const std::string& text) override;
    void closeProgram() override;

    // The message as the flow gave it; the message text shows it broken
    // into lines that fit its box.
    const std::vector<std::string>& message() const { return m_messageLines; }

    // The controls, for the editor and tests.
    toolkit::CCSimpleProgress* progressBar = nullptr;
    toolkit::CCOnOffButton* updateButton = nullptr;
    toolkit::CCOnOffButton* openButton = nullptr;
    toolkit::CCOnOffButton* closeButton = nullptr;
    toolkit::CCMultiLineTextCtrl* messageText = nullptr;
    toolkit::CCStaticTextCtrl* versionLabel = nullptr;
    toolkit::CCTextButton* webSiteLink = nullptr;

    // Sizes in points, as every font description of the toolkit gives them
    // (a font is size x 96 / 72 pixels high): the message 12 (16 pixels,
    // one line band), the version 11 (about 14.7 pixels) in dark blue, and
    // the version's second font 13 (about 17.3 pixels) in light blue. A
    // static label draws with its own font only: the second one is made
    // with the page, as its look describes, and drawn by nothing.
    toolkit::CCFontSpec messageFont{1, 0, 12, 0, {0, 0, 0, 255}};
    toolkit::CCFontSpec versionFont{1, 0, 11, 0, {0, 0, 0x66, 255}};
    toolkit::CCFontSpec versionSecondFont{1, 0, 13, 0, {0xBC, 0xDC, 0xFF, 255}};
    toolkit::CCFont* versionSecond = nullptr;

private:
    PageServices m_services;
    std::vector<std::string> m_pendingLines;
    // The message as the flow gave it (shown broken into lines that fit).
    std::vector<std::string> m_messageLines;
    std::unique_ptr<UpdaterFlow> m_flow;
};

} // namespace flashwell
