/*
 * Builds and runs the main page. Build creates every control once and keeps raw pointers to them,
 * so each setter checks its pointer and does nothing before Build. RebuildUpdateList fills the
 * table and m_rows, which pairs each row key with its update entry; UpdateApplyButton, ApplyTicked
 * and the tick-box messages all read ticks through those keys. Apply is enabled only while some
 * ticked row is still enabled and the pedal is not busy. HandleMessage routes control changes by
 * id, and a status text message shows its text and starts the timer that later empties the status
 * line.
 */
#include "tunedeck/CBackPage.h"

#include "online/ServiceReply.h"

#include "base/Trace.h"
#include "online/GravikProcess.h"
#include "online/IdentityLabels.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCPanel.h"
#include "toolkit/CCScrollingTable.h"
#include "toolkit/CCStaticText.h"
#include "tunedeck/TunedeckEditor.h"
#include "tunedeck/TunedeckProgram.h"

#include <cstdio>

namespace tunedeck {

using namespace toolkit;

namespace {

constexpr const char* kFace = "Arial";

// Text for the first column of an update row; any kind other than firmware or configuration gets
// an empty string.
const char* kindName(online::UpdateKind kind)
{
    switch (kind) {
    case online::UpdateKind::Firmware:
        return "Firmware";
    case online::UpdateKind::Config:
        return "Configuration";
    default:
        return "";
    }
}

// Skipped when the viewer does not exist yet. A view with no file clears the image, and the viewer
// is invalidated in both cases so the change is repainted.
void showPicture(CCImageViewer* viewer, online::BitmapView view)
{
    if (!viewer)
        return;
    if (view.file)
        viewer->SetImage(view.file, view.fileSize);
    else
        viewer->SetImage(nullptr, 0);
    viewer->Invalidate(false);
}

} // namespace

CBackPage::CBackPage(TunedeckEditor& editor)
    : CCPage(kKind, {0, 0, TunedeckEditor::kWidth, TunedeckEditor::kHeight}, kBackground), m_editor(editor)
{}

CBackPage::~CBackPage() = default;

// The two fonts share one spec and differ only in colour. The page owns them because the help-link
// buttons hold their pointers; other text uses the font looked up for textFont.
void CBackPage::Build()
{
    CCFontSpec normal = textFont;
    m_normalFont = std::make_unique<CCFont>(normal, kFace);
    CCFontSpec highlight = textFont;
    highlight.colour = {255, 128, 0, 255};
    m_highlightFont = std::make_unique<CCFont>(highlight, kFace);
    CCFont* text = LookupFont(textFont, kFace);

    auto staticText = [&](const CCRect& r, CCFont* font) {
        auto* line = new CCStaticTextCtrl(kStaticId, r, font);
        line->alignment = kTextLeft;
        return line;
    };

    closeButton = new CCOnOffButton(kCloseId, CCPoint{613, 4}, 206, 3, kModeClickHover);
    closeButton->accessibleName = "close";
    AddChild(closeButton);
    closeButton->Sync();

    modelPicture = new CCImageViewer(kStaticId, {19, 65, 59, 105});
    modelPicture->accessibleName = "product picture";
    AddChild(modelPicture);
    logoPicture = new CCImageViewer(kStaticId, {61, 65, 201, 105});
    logoPicture->accessibleName = "product logo";
    AddChild(logoPicture);

    // The pane titles are drawn in the background.
    auto* productInfo = new CCPanel(kStaticId, {29, 120, 204, 198});
    productInfo->accessibleName = "Product Info";
    AddChild(productInfo);
    firmwareLine = staticText({0, 0, 165, 16}, text);
    productInfo->AddChild(firmwareLine);
    firmwareLine->SetText(online::kDeviceNotConnectedText);
    desktopVersionLine = staticText({0, 16, 165, 32}, text);
    productInfo->AddChild(desktopVersionLine);
    // Major and minor print with at least one digit and patch with two, so 1, 2 and 3 give
    // "Desktop Version:   1.2.03"; snprintf keeps the text within the 64 bytes.
    char version[64];
    std::snprintf(version, sizeof version, "Desktop Version:   %01d.%01d.%02d", kVersionMajor, kVersionMinor,
                  kVersionPatch);
    desktopVersionLine->SetText(version);
    hardwareLine = staticText({0, 32, 165, 48}, text);
    productInfo->AddChild(hardwareLine);

    updatesTable = new CCScrollingTable({29, 235, 599, 344});
    // The two column widths, 130 + 440 = 570, match the table's width from 29 to 599.
    updatesTable->SetColumnWidths({130, 440});
    updatesTable->SetColumnCount(2);
    updatesTable->rowHeight = 16;
    updatesTable->SetRowFont(textFont);
    updatesTable->textColour = textFont.colour;
    updatesTable->SetTickBoxes(kTickBoxBase, 5000, 2, {0, 2}, kModeToggle);
    // A row stands for an offered update; the rows never go by a key.
    updatesTable->rowsDeletable = 0;
    updatesTable->accessibleName = "Updates";
    AddChild(updatesTable);

    applyButton = new CCOnOffButton(kApplyId, CCPoint{19, 366}, 507, 3, kModeClickHover);
    applyButton->accessibleName = "Apply Selected Updates";
    AddChild(applyButton);
    refreshButton = new CCOnOffButton(kRefreshId, CCPoint{513, 38}, 509, 3, kModeClickHover);
    refreshButton->accessibleName = "refresh";
    AddChild(refreshButton);
    accountButton = new CCOnOffButton(kAccountId, CCPoint{19, 16}, 508, 3, kModeClickHover);
    accountButton->accessibleName = "Account Settings";
    AddChild(accountButton);
    accountLine = staticText({155, 19, 400, 35}, LookupFont(textFont));
    AddChild(accountLine);

    auto* links = new CCPanel(kStaticId, {222, 75, 602, 190});
    links->accessibleName = "Manage Online";
    AddChild(links);
    // Button n has id kFirstHelpLinkId + n and covers 16n to 16n + 16 in the panel, so button 3
    // spans 48 to 64. Every button starts hidden until RebuildHelpLinks gives it a label.
    for (int n = 0; n < kHelpLinkButtons; ++n) {
        auto* button = new CCTextButton(kFirstHelpLinkId + n, {0, 16 * n, 255, 16 * n + 16}, m_normalFont.get(),
                                        m_highlightFont.get());
        links->AddChild(button);
        button->SetVisible(false);
        helpLinkButtons[static_cast<size_t>(n)] = button;
    }

    statusLine = staticText({46, 405, 616, 421}, text);
    AddChild(statusLine);
    statusIcon = new CCImageViewer(kStaticId, {23, 404, 43, 424});
    statusIcon->accessibleName = "status icon";
    AddChild(statusIcon);

    // Nothing is ticked yet.
    UpdateApplyButton();
}

// Ignored until Build has created the line.
void CBackPage::SetFirmwareLine(const char* text)
{
    if (firmwareLine)
        firmwareLine->SetText(text);
}

void CBackPage::SetHardwareLine(const char* text)
{
    if (hardwareLine)
        hardwareLine->SetText(text);
}

void CBackPage::SetPictures(online::BitmapView model, online::BitmapView logo, online::BitmapView status)
{
    showPicture(modelPicture, model);
    showPicture(logoPicture, logo);
    showPicture(statusIcon, status);
}

void CBackPage::ShowStatus(const std::string& text)
{
    if (statusLine)
        statusLine->SetText(text);
}

void CBackPage::ShowAccount(const std::string& text)
{
    if (accountLine && !text.empty())
        accountLine->SetText(text);
}

void CBackPage::ClearUpdateList()
{
    m_rows.clear();
    if (updatesTable)
        updatesTable->Clear();
}

// Rows are added in list order while the table is hidden. Each key is stored with its entry so
// that ticks map back to updates, and the apply button is rechecked at the end because the ticks
// on the old rows are gone. Notices fill a single cell and are added with other row options than
// firmware and configuration updates.
void CBackPage::RebuildUpdateList(const online::UpdateList& updates)
{
    if (!updatesTable)
        return;
    updatesTable->Clear();
    updatesTable->SetVisible(false);
    m_rows.clear();
    for (size_t i = 0; i < updates.size(); ++i) {
        const online::CQuorvaneUpdate& update = *updates[i];
        int16_t key;
        if (update.kind() == online::UpdateKind::Notice)
            key = updatesTable->AddRow({update.message}, 0, false, false);
        else
            key = updatesTable->AddRow({kindName(update.kind()), update.message});
        // A reader names the row and its tick box by the update's label.
        if (CCTableRowContainer* row = updatesTable->Row(key)) {
            row->accessibleName = update.message;
            if (CCOnOffButton* tick = row->TickBox())
                tick->accessibleName = update.message;
        }
        m_rows.emplace_back(key, updates[i]);
    }
    updatesTable->SetVisible(true);
    UpdateApplyButton();
}

// Only the first kHelpLinkButtons entries of the list are looked at, and any entry with an empty
// label is skipped, so buttons fill from the top with no gaps. m_helpLinkEntries records the list
// index behind each button: labels "", "A" and "B" show two buttons and give {1, 2}. Leftover
// buttons are hidden.
void CBackPage::RebuildHelpLinks(const online::HelpLinkList& links)
{
    m_helpLinkEntries.clear();
    size_t shown = 0;
    for (size_t i = 0; i < links.size() && i < static_cast<size_t>(kHelpLinkButtons); ++i) {
        if (links[i]->label.empty())
            continue;
        CCTextButton* button = helpLinkButtons[shown++];
        button->SetText(links[i]->label);
        button->SetVisible(true);
        m_helpLinkEntries.push_back(i);
    }
    for (size_t n = shown; n < helpLinkButtons.size(); ++n)
        helpLinkButtons[n]->SetVisible(false);
}

// Apply is enabled while at least one row is both ticked and still enabled, and never while the
// pedal is busy. The button is touched only when its state changes.
void CBackPage::UpdateApplyButton()
{
    if (!applyButton || !updatesTable)
        return;
    bool any = false;
    for (const auto& [key, update] : m_rows)
        any = any || (updatesTable->RowTicked(key) && updatesTable->RowEnabled(key));
    any = any && !m_pedalBusy;
    if (any != (applyButton->enabled != 0))
        applyButton->SetEnabled(any);
}

// A non-empty activity marks the pedal busy and is written to the status line and remembered. When
// the activity ends, the line is emptied only if it still shows that activity: "Reading" replaced
// by "Saved" leaves "Saved" in place.
void CBackPage::SetPedalBusy(const std::string& activity)
{
    m_pedalBusy = !activity.empty();
    if (m_pedalBusy) {
        ShowStatus(activity);
        m_activityShown = activity;
    } else {
        // The activity goes from the status line unless something newer
        // replaced it there.
        if (statusLine && !m_activityShown.empty() && statusLine->Text() == m_activityShown)
            ShowStatus("");
        m_activityShown.clear();
    }
    UpdateApplyButton();
}

// Does nothing without a process or while the pedal is busy. Each applied row is disabled, so it
// cannot be sent twice, and the apply button turns off afterwards.
void CBackPage::ApplyTicked()
{
    online::GravikProcess* process = m_editor.process();
    if (!process || m_pedalBusy)
        return;
    // The entries ticked now are applied, whatever list a later reply
    // brings: collect them first.
    online::UpdateList chosen;
    for (const auto& [key, update] : m_rows) {
        if (updatesTable->RowTicked(key) && updatesTable->RowEnabled(key)) {
            chosen.push_back(update);
            updatesTable->SetRowEnabled(key, false);
        }
    }
    process->applyUpdates(chosen);
    UpdateApplyButton();
}

// The button index goes through m_helpLinkEntries to an index in the process's current list. That
// index is checked again because the list may have changed since the buttons were labelled.
void CBackPage::OpenHelpLink(int button)
{
    if (button < 0 || static_cast<size_t>(button) >= m_helpLinkEntries.size() || !m_editor.process())
        return;
    const size_t entry = m_helpLinkEntries[static_cast<size_t>(button)];
    const online::HelpLinkList& links = m_editor.process()->helpLinks();
    if (entry >= links.size())
        return;
    base::trace("\nOpen URL %u = %s (%u)", static_cast<unsigned>(entry), links[entry]->url.c_str(),
                static_cast<unsigned>(kFirstHelpLinkId + button));
    // The server names the link; only a web or mail address reaches the
    // desktop, which would otherwise open local files or run handlers.
    if (!online::isOpenableHelpLink(links[entry]->url)) {
        base::trace(" not opened: not an http, https or mailto address\n");
        return;
    }
    m_editor.openUrl(links[entry]->url);
}

// True ends handling here, and false leaves the message for the editor. The timer and status text
// messages are acted on but still passed on.
bool CBackPage::HandleMessage(CCMsg& msg)
{
    switch (msg.type) {
    case kMsgValueChanged: {
        const int32_t id = msg.param1;
        const int32_t value = msg.param2;
        // Help-link ids. Every value is consumed, but only a value of 0 opens the link.
        if (id >= kFirstHelpLinkId && id <= 121) {
            if (value == 0)
                OpenHelpLink(id - kFirstHelpLinkId);
            return true;
        }
        // Tick-box ids: a tick changes which rows can be applied.
        if (id >= 12 && id <= 112) {
            UpdateApplyButton();
            return true;
        }
        if (id == kApplyId) {
            if (value > 0)
                ApplyTicked();
            return true;
        }
        if (id == kRefreshId) {
            if (value > 0 && m_editor.process())
                m_editor.process()->requestIfConnected();
            return true;
        }
        return false; // the editor's commands
    }
    case kMsgTimer:
        if (msg.param1 == static_cast<int32_t>(kStatusTimer))
            ShowStatus("");
        return false;
    case kMsgModalClosed:
        return true;
    case kMsgStatusText:
        // A message without data empties the line. Each message starts the status timer, and when
        // it fires the line is emptied.
        ShowStatus(msg.data ? static_cast<const char*>(msg.data) : "");
        if (CCPageServices* services = GetServices())
            services->StartTimer(kStatusTimer, kStatusShownMs);
        return false;
    default:
        return false;
    }
}

} // namespace tunedeck
