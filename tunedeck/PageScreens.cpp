/*
 * Passes the online coordinator's calls on to the main page set by setPage and drops them while no
 * page is set. It also reports firmware, lists, status and errors to the editor as events. The
 * event text is the text asked for, except for the pedal activity, where it is what the status
 * line then shows.
 */
#include "tunedeck/PageScreens.h"

#include "toolkit/CCStaticText.h"
#include "tunedeck/CBackPage.h"
#include "tunedeck/TunedeckEditor.h"

namespace tunedeck {

void PageScreens::setFirmwareLabel(const char* text)
{
    if (!m_page)
        return;
    m_page->SetFirmwareLine(text);
    // A null text is reported as empty.
    m_editor.notify(TunedeckEvent::FirmwareShown, 0, text ? text : "");
}

void PageScreens::setHardwareLabel(const char* text)
{
    if (m_page)
        m_page->SetHardwareLine(text);
}

void PageScreens::setStatusLine(const char* text)
{
    showStatusText(text ? text : "");
}

void PageScreens::showPictures(online::BitmapView model, online::BitmapView logo, online::BitmapView status)
{
    if (m_page)
        m_page->SetPictures(model, logo, status);
}

void PageScreens::clearUpdateViews()
{
    if (m_page)
        m_page->ClearUpdateList();
}

void PageScreens::showUpdateList(const online::UpdateList& updates)
{
    if (m_page)
        m_page->RebuildUpdateList(updates);
}

void PageScreens::showLists(const online::UpdateList& updates, const online::HelpLinkList& helpLinks)
{
    if (!m_page)
        return;
    m_page->RebuildUpdateList(updates);
    m_page->RebuildHelpLinks(helpLinks);
    m_page->Invalidate(false);
    m_editor.notify(TunedeckEvent::ListsShown, static_cast<int>(updates.size()));
}

void PageScreens::closeModalPanel()
{
    // Only an open modal is closed.
    if (m_editor.modal)
        m_editor.ShowModal(nullptr);
}

void PageScreens::showStatusText(const std::string& text)
{
    if (!m_page)
        return;
    m_page->ShowStatus(text);
    m_editor.notify(TunedeckEvent::StatusShown, 0, text);
}

void PageScreens::showAccountText(const std::string& text)
{
    if (m_page)
        m_page->ShowAccount(text);
}

void PageScreens::showError(const std::string& message)
{
    // Told before the box opens: the box waits for its answer.
    m_editor.notify(TunedeckEvent::ErrorShown, 0, message);
    m_editor.Services().Error(message);
}

void PageScreens::showPedalBusy(const std::string& activity)
{
    if (!m_page)
        return;
    m_page->SetPedalBusy(activity);
    // After SetPedalBusy the line may keep newer text instead of the activity, so the line's own
    // text is reported whenever the line exists.
    m_editor.notify(TunedeckEvent::StatusShown, 0, m_page->statusLine ? m_page->statusLine->Text() : activity);
}

} // namespace tunedeck
