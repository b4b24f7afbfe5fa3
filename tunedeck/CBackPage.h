#pragma once
#include "online/UpdateRecords.h"
#include "toolkit/CCFont.h"
#include "toolkit/CCPage.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {
class CCImageViewer;
class CCOnOffButton;
class CCPanel;
class CCScrollingTable;
class CCStaticTextCtrl;
class CCTextButton;
} // namespace toolkit

namespace tunedeck {

class CLoginPanel;
class TunedeckEditor;

// Tunedeck's one screen: what is connected and its versions, who is signed
// in, the help links and pictures the online service sent, the offered
// updates with a tick box each, and a status line. Its buttons close the
// program, open the login panel, ask the service again and apply the ticked
// updates.
class CBackPage : public toolkit::CCPage {
public:
    static constexpr int kKind = 101;
    static constexpr uint32_t kBackground = 200;
    static constexpr uint32_t kLoginBackground = 302;
    static constexpr int32_t kStaticId = 129;
    static constexpr int32_t kCloseId = 141;
    static constexpr int32_t kApplyId = 122;
    static constexpr int32_t kRefreshId = 126;
    static constexpr int32_t kAccountId = 143;
    static constexpr int32_t kFirstHelpLinkId = 113;
    static constexpr int kHelpLinkButtons = 8;
    static constexpr int32_t kTickBoxBase = 12; // tick boxes report 2 x 12 = 24
    static constexpr uint32_t kStatusTimer = 2048;
    static constexpr uint32_t kStatusShownMs = 5000;

    explicit CBackPage(TunedeckEditor& editor);
    ~CBackPage() override;

    void Build() override;
    bool HandleMessage(toolkit::CCMsg& msg) override;

    // The identity lines; with no device the firmware line reads "Device
    // not connected".
    void SetFirmwareLine(const char* text);
    void SetHardwareLine(const char* text);
    // An image without a view clears its picture.
    void SetPictures(online::BitmapView model, online::BitmapView logo, online::BitmapView status);
    void ClearUpdateList();
    void RebuildUpdateList(const online::UpdateList& updates);
    void RebuildHelpLinks(const online::HelpLinkList& links);
    // An empty text empties the status line.
    void ShowStatus(const std::string& text);
    // An empty text leaves the account line as it is.
    void ShowAccount(const std::string& text);
    void UpdateApplyButton();
    // While the pedal is read or written the status line says so and nothing
    // can be applied; an empty activity ends that.
    void SetPedalBusy(const std::string& activity);

    // The login panel, built anew from the stored credentials.
    CLoginPanel* BuildLoginPanel();

    // The controls, for the editor and tests.
    toolkit::CCStaticTextCtrl* firmwareLine = nullptr;
    toolkit::CCStaticTextCtrl* desktopVersionLine = nullptr;
    toolkit::CCStaticTextCtrl* hardwareLine = nullptr;
    toolkit::CCStaticTextCtrl* statusLine = nullptr;
    toolkit::CCStaticTextCtrl* accountLine = nullptr;
    toolkit::CCImageViewer* modelPicture = nullptr;
    toolkit::CCImageViewer* logoPicture = nullptr;
    toolkit::CCImageViewer* statusIcon = nullptr;
    toolkit::CCScrollingTable* updatesTable = nullptr;
    toolkit::CCOnOffButton* closeButton = nullptr;
    toolkit::CCOnOffButton* applyButton = nullptr;
    toolkit::CCOnOffButton* refreshButton = nullptr;
    toolkit::CCOnOffButton* accountButton = nullptr;
    std::array<toolkit::CCTextButton*, kHelpLinkButtons> helpLinkButtons{};

    // The update list entry of each row of the table, by row key.
    using Row = std::pair<int16_t, std::shared_ptr<online::CQuorvaneUpdate>>;
    const std::vector<Row>& Rows() const { return m_rows; }

    toolkit::CCFontSpec textFont{1, 0, 10, 0, {32, 32, 32, 255}};

private:
    void ApplyTicked();
    void OpenHelpLink(int button);

    TunedeckEditor& m_editor;
    std::unique_ptr<toolkit::CCFont> m_normalFont;
    std::unique_ptr<toolkit::CCFont> m_highlightFont;
    std::vector<Row> m_rows;
    bool m_pedalBusy = false;
    std::string m_activityShown; // on the status line until something replaces it
    // For each shown help-link button, the index of its entry in the list.
    std::vector<size_t> m_helpLinkEntries;
};

} // namespace tunedeck
