#include "tunedeck/TunedeckEditor.h"

#include "base/Trace.h"
#include "platform/gui/HostWindow.h"
#include "tunedeck/CBackPage.h"
#include "tunedeck/LoginPanel.h"
#include "tunedeck/TunedeckProgram.h"

namespace tunedeck {

using toolkit::CCMsg;

TunedeckEditor::TunedeckEditor(framework::CAudioEffect& effect, platform::SettingsStore& settings,
                               TunedeckOptions options)
    : CCEditor(effect, options.pollMs), m_settings(settings), m_options(std::move(options)), m_screens(*this)
{
    // The firmware updater runs beside the window: its end is taken up by
    // the coordinator's poll, and the pedal is left to it meanwhile.
    m_options.online.waitForUpdater = false;
}

TunedeckEditor::~TunedeckEditor()
{
    *m_alive = false;
    // The page tree goes first, then the preference store and the coordinator.
    {
        toolkit::CCPageLock lock(*this); // the screens forget the page with it
        deletePageTree();
        m_page = nullptr;
        m_screens.setPage(nullptr);
    }
    m_prefs.reset();
    m_process.reset();
}

void TunedeckEditor::createContent()
{
    m_creatingContent = true;
    if (!m_process) {
        // Pedal results are taken on the window thread as soon as they wait.
        if (platform::gui::HostWindow* window = host())
            m_options.online.pedalResultsWaiting = [window, this, alive = m_alive] {
                window->Post([this, alive] {
                    if (*alive && m_process) {
                        m_process->deliverPedalResults();
                        resumePollIfWork(); // a result may have asked the service
                    }
                });
            };
        m_process = std::make_unique<online::GravikProcess>(m_options.bus, m_settings, m_screens, m_options.online);
        m_process->pageManager = this;
        m_process->attach();
    }
    if (!m_page) {
        m_process->clearViews();
        m_page = new CBackPage(*this);
        AddChild(m_page);
        m_screens.setPage(m_page);
        m_process->postUpdate(framework::CVSProcess::kUpdateAll);
        m_process->processUpdates();
    }
    if (!m_prefs) {
        m_prefs = std::make_unique<framework::CPrefs>(online::kProgramKey, this);
        m_prefs->registerPreferences();
        m_process->preferences = m_prefs.get();
    }
    SetDrawable(true);
    m_wheelEnabled = true;
    m_creatingContent = false;
    // The pedal is probed once the window has painted, so that it shows at
    // once ("Device not connected" until then); at the latest the first poll
    // probes it (a window that is never painted still finds its pedal).
    m_probePending = true;
    if (platform::gui::HostWindow* window = host())
        window->WhenFirstPainted([window, this, alive = m_alive] {
            window->Post([this, alive] {
                if (*alive)
                    probePending();
            });
        });
    else
        probePending();
    wakePoll();
}

bool TunedeckEditor::pollHasWork() const
{
    return m_probePending || (m_process && m_process->pollHasWork());
}

void TunedeckEditor::probePending()
{
    if (m_probePending)
        deviceNodesChanged();
}

CLoginPanel* TunedeckEditor::loginPanel() const
{
    return dynamic_cast<CLoginPanel*>(modal);
}

void TunedeckEditor::deviceNodesChanged()
{
    if (!m_process)
        return;
    m_probePending = false;
    m_process->handleDeviceChange();
    resumePollIfWork();
}

void TunedeckEditor::onPoll()
{
    probePending();
    if (m_process)
        m_process->poll();
}

bool TunedeckEditor::onCommand(const CCMsg& msg)
{
    if (!m_process || !m_page)
        return false;
    switch (msg.param1) {
    case kAccountCommand:
        ShowModal(m_page->BuildLoginPanel());
        return true;
    case kLoginOkCommand:
        if (CLoginPanel* panel = loginPanel())
            m_process->signIn(panel->UserName(), panel->Password(), panel->Remember());
        return true;
    case kLoginCancelCommand:
        m_process->requestPanelClose();
        return true;
    default:
        return false;
    }
}

void TunedeckEditor::openUrl(const std::string& url)
{
    if (m_options.openUrl)
        m_options.openUrl(url);
    else
        platform::gui::OpenUrl(url);
}

void TunedeckEditor::notify(TunedeckEvent event, int value, const std::string& text)
{
    if (m_options.observe)
        m_options.observe(event, value, text);
}

} // namespace tunedeck
