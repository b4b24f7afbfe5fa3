/*
 * Connects the updater page to the host window. createContent builds the CBackPage once, with
 * services that route file choice, questions, errors and closing back through the editor, and
 * hooks the poll waker to the page's worker and to the open-request queue. Value changes of
 * controls 8 to 16 are sent to the page's flow, and onPoll handles raise and open requests before
 * the page's own poll. The page services capture `this`, so the page tree must be deleted before
 * the editor's members go.
 */
#include "flashwell/FlashwellEditor.h"

#include "base/Trace.h"
#include "flashwell/UpdaterStartup.h"
#include "platform/gui/FileDialog.h"
#include "platform/gui/HostWindow.h"
#include "platform/settings/SettingsStore.h"
#include "toolkit/CCPageServices.h"

namespace flashwell {

using toolkit::CCMsg;

FlashwellEditor::FlashwellEditor(framework::CAudioEffect& effect, platform::SettingsStore& settings,
                                 FlashwellOptions options)
    : CCEditor(effect, kPollTimerMs), m_settings(settings), m_options(std::move(options))
{
    // Empty options get the desktop defaults: an open dialog filtered to "sfu", and a URL opener
    // that only traces a link no handler takes.
    if (!m_options.chooseFile)
        m_options.chooseFile = [] { return platform::gui::ChooseFileToOpen({"Open File", "sfu", "sfu"}); };
    if (!m_options.openUrl)
        m_options.openUrl = [](const std::string& url) {
            if (!platform::gui::OpenUrl(url))
                base::trace("Flashwell: no handler took %s\n", url.c_str());
        };
}

FlashwellEditor::~FlashwellEditor()
{
    // The page (and with it the worker) goes while the editor still exists.
    deletePageTree();
    // pollHasWork, onPoll and the other members test m_page, so it is cleared once the tree that
    // owned the page is deleted.
    m_page = nullptr;
}

void FlashwellEditor::createContent()
{
    m_creatingContent = true;
    // The page is built on the first call only; later calls reuse it and just redo the drawable,
    // wheel and waker setup.
    if (!m_page) {
        PageServices services;
        services.chooseFile = [this] { return m_options.chooseFile(); };
        services.ask = [this](const std::string& question) { return Services().Ask(question); };
        services.error = [this](const std::string& text) { Services().Error(text); };
        services.close = [this] {
            if (host())
                host()->PostClose();
        };
        // A change in the worker wakes the editor's poll, so progress shows without waiting for
        // the timer.
        services.workerChanged = pollWaker();
        m_page = new CBackPage(m_options.bus, std::move(services), m_options.timing, m_options.clock);
        // The child tree owns the page from here; deletePageTree in the destructor frees it.
        AddChild(m_page);
    }
    SetDrawable(true);
    m_wheelEnabled = true;
    m_creatingContent = false;
    // The waker is set only once the page exists, and setWaker wakes at once for requests posted
    // earlier, such as the file of a desktop start.
    if (m_options.openRequests)
        m_options.openRequests->setWaker(pollWaker());
    wakePoll();
}

void FlashwellEditor::deviceNodesChanged()
{
    if (m_page)
        m_page->flow().deviceNodesChanged();
}

void FlashwellEditor::deviceChangesAnnounced()
{
    if (m_page)
        m_page->flow().useDeviceChangeEvents();
}

bool FlashwellEditor::pollHasWork() const
{
    // True while requests wait or the page has work, so the poll keeps running until both are
    // done.
    return (m_options.openRequests && m_options.openRequests->waiting()) || (m_page && m_page->pollHasWork());
}

void FlashwellEditor::startFromCommandLine(const CommandLineRequest& request, std::atomic<bool>* exitFlag)
{
    // Needs createContent to have run and both values given; otherwise nothing changes.
    if (!m_page || !request.complete())
        return;
    toolkit::CCPageLock lock(*this);
    UpdaterFlow& flow = m_page->flow();
    // The texts and the result target are set before the start, so the first message and the
    // outcome already use them.
    flow.useCommandLineTexts();
    flow.setResultTarget(exitFlag);
    flow.startFromCommandLine(*request.path, *request.identity);
    wakePoll(); // the device wait's deadline
}

std::string FlashwellEditor::webSite() const
{
    // A stored but empty value counts as not set.
    if (auto configured = m_settings.getString(kSettingsKey, kWebSiteValue); configured && !configured->empty())
        return *configured;
    return kDefaultWebSite;
}

bool FlashwellEditor::HandleManagerMessage(CCMsg& msg)
{
    // Every value change in the program's control range is consumed here, even an unknown id, so
    // none reaches the base editor.
    if (msg.type == toolkit::kMsgValueChanged && msg.param1 >= kFirstProgramControl &&
        msg.param1 <= kLastProgramControl && m_page) {
        const int32_t value = msg.param2;
        switch (msg.param1) {
        case CBackPage::kWebSiteId:
            // The web-site control acts on value 0, the other controls on value 1.
            if (value == 0)
                m_options.openUrl(webSite());
            return true;
        case CBackPage::kUpdateId:
            if (value == 1)
                m_page->flow().updatePressed();
            return true;
        case CBackPage::kOpenId:
            if (value == 1)
                m_page->flow().openPressed();
            return true;
        case CBackPage::kCloseId:
            if (value == 1 && host())
                host()->PostClose();
            return true;
        default:
            return true;
        }
    }
    return CCEditor::HandleManagerMessage(msg);
}

void FlashwellEditor::onPoll()
{
    // takeRaise runs before the host check, so a raise request is consumed even when there is no
    // host window.
    if (m_options.openRequests && m_options.openRequests->takeRaise() && host()) {
        host()->Raise();
        if (m_options.raised)
            m_options.raised();
    }
    // Files are opened oldest first, each as the open button would, until the queue is empty.
    if (m_page && m_options.openRequests)
        while (const std::optional<std::string> path = m_options.openRequests->take())
            m_page->flow().openChosenFile(*path);
    if (m_page)
        m_page->poll();
}

bool FlashwellEditor::closeMustWait() const
{
    // True only while the flow is writing firmware.
    return m_page && m_page->flow().writing();
}

} // namespace flashwell
