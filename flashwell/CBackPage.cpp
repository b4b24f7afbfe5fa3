#include "flashwell/CBackPage.h"

#include "flashwell/MessageLayout.h"
#include "flashwell/UpdaterStartup.h"
#include "flashwell/UpdaterTexts.h"
#include "toolkit/CCButtons.h"
#include "toolkit/CCImageViewer.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCStaticText.h"

#include <algorithm>

namespace flashwell {

using namespace toolkit;

namespace {

constexpr const char* kFace = "Arial";
constexpr int kButtonFrames = 3;
// The maker's logo on the card.
constexpr CCRect kLogoRect{270, 204, 460, 234};
// The message lines are 16 pixels apart. At 12 points a line of the flow is
// often wider than the box and is broken into two: the text takes the white
// box's whole height (75 to 194) for seven lines. A line is measured as
// drawn at scale 1 and at scale 2 (where hinted glyphs come out a few pixels
// wider), so that it is broken alike and never cut on either screen.
constexpr int16_t kMessageLineHeight = 16;
constexpr CCRect kMessageRect{50, 77, 340, 193};
constexpr int kMessageWrapMargin = 2;

} // namespace

CBackPage::CBackPage(std::shared_ptr<platform::HidBus> bus, PageServices services, FlowTiming timing, FlowClock* clock)
    : CCPage(kKind, {0, 0, 640, 440}, kBackground), m_services(std::move(services)),
      m_flow(std::make_unique<UpdaterFlow>(std::move(bus), *this, timing, clock, m_services.workerChanged))
{}

CBackPage::~CBackPage()
{
    m_flow.reset();
}

void CBackPage::Build()
{
    progressBar = new CCSimpleProgress(kProgressId, CCPoint{40, 206}, kProgressFrame, kProgressBar, 0, 100);
    progressBar->accessibleName = "Update progress";
    AddChild(progressBar);
    progressBar->SetVisible(false);

    updateButton = new CCOnOffButton(kUpdateId, CCPoint{364, 108}, kUpdateStrip, kButtonFrames, kModeClickHover);
    updateButton->accessibleName = "Update";
    AddChild(updateButton);
    updateButton->Sync();
    updateButton->SetEnabled(false, updateButton->disabledAlpha); // until a device is there
    openButton = new CCOnOffButton(kOpenId, CCPoint{364, 78}, kOpenStrip, kButtonFrames, kModeClickHover);
    openButton->accessibleName = "Open File";
    AddChild(openButton);
    openButton->Sync();
    closeButton = new CCOnOffButton(kCloseId, CCPoint{425, 15}, kCloseStrip, kButtonFrames, kModeClickHover);
    closeButton->accessibleName = "Close";
    AddChild(closeButton);
    closeButton->Sync();

    messageText = new CCMultiLineTextCtrl(kMessageId, kMessageRect);
    messageText->SetFontFrom(messageFont, kFace);
    messageText->lineHeight = kMessageLineHeight;
    AddChild(messageText);
    showMessage(m_pendingLines.empty() ? m_flow->initialLines() : m_pendingLines);

    versionLabel = new CCStaticTextCtrl(kVersionId, {180, 49, 279, 65});
    versionLabel->SetFontFrom(versionFont, kFace);
    versionSecond = LookupFont(versionSecondFont, kFace);
    versionLabel->alignment = kTextLeft;
    versionLabel->accessibleName = "Version";
    AddChild(versionLabel);
    versionLabel->SetText(texts::formatVersion(texts::kVersionFormat, kProgramVersion));

    // The logo is a link to the maker's site; it draws nothing itself.
    webSiteLink = new CCTextButton(kWebSiteId, kLogoRect, nullptr, nullptr);
    webSiteLink->accessibleName = "Maker's web site";
    AddChild(webSiteLink);
}

void CBackPage::showMessage(const std::vector<std::string>& lines)
{
    if (!messageText) {
        m_pendingLines = lines; // before the controls exist
        return;
    }
    if (m_messageLines == lines && !messageText->Lines().empty())
        return;
    m_messageLines = lines;
    // Screen readers read the sentences, not the lines they were broken into.
    std::string whole;
    for (const std::string& line : lines)
        whole += (whole.empty() ? "" : "\n") + line;
    messageText->accessibleName = whole;
    CCFont* font = messageText->GetFont();
    const int width = messageText->rect.right - messageText->rect.left - kMessageWrapMargin;
    const auto widest = [font](std::string_view text) {
        return std::max(font->TextWidthAtScale(text, 1), font->TextWidthAtScale(text, 2));
    };
    const int maxLines = (messageText->rect.bottom - messageText->rect.top) / messageText->lineHeight;
    messageText->SetLines(font ? fitToBox(lines, width, maxLines, widest) : lines);
}

namespace {

// Shows or hides a control and redraws its place with what lies behind it.
void setShown(CCPageObject* object, bool shown)
{
    if (!object || (object->visible != 0) == shown)
        return;
    object->SetVisible(shown);
    if (CCPageManager* manager = object->GetManager())
        manager->Redraw(object->rect, nullptr);
}

} // namespace

void CBackPage::showProgressBar(bool shown)
{
    setShown(progressBar, shown);
}

void CBackPage::setProgress(int percent)
{
    if (progressBar && progressBar->GetValue() != percent)
        progressBar->SetValueIfChanged(static_cast<float>(percent), false);
}

void CBackPage::setUpdateButton(bool on)
{
    // The button can be pressed while there is a device to update; without
    // one it is dimmed.
    if (updateButton && (updateButton->enabled != 0) != on)
        updateButton->SetEnabled(on);
}

void CBackPage::showButtons(bool shown)
{
    for (CCOnOffButton* button : {updateButton, openButton, closeButton})
        setShown(button, shown);
}

bool CBackPage::confirm(const std::string& question)
{
    return m_services.ask && m_services.ask(question);
}

std::optional<std::string> CBackPage::chooseFile()
{
    return m_services.chooseFile ? m_services.chooseFile() : std::nullopt;
}

void CBackPage::reportFileNotOpened(const std::string& text)
{
    if (m_services.error)
        m_services.error(text);
}

void CBackPage::closeProgram()
{
    if (m_services.close)
        m_services.close();
}

} // namespace flashwell
