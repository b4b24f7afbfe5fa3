#include "framework/CCEditor.h"

#include "base/Trace.h"
#include "framework/CAudioEffect.h"
#include "platform/gui/HostWindow.h"

#include <atomic>
#include <mutex>

namespace framework {

using toolkit::CCMsg;

namespace {
std::atomic<int> g_instances{0};
}

struct CCEditor::WakeLink {
    std::mutex lock;
    CCEditor* editor = nullptr; // none while closed
    platform::gui::HostWindow* host = nullptr;

    // Runs `fn` on the open editor from the window thread.
    static void post(const std::shared_ptr<WakeLink>& link, void (CCEditor::*fn)())
    {
        std::lock_guard guard(link->lock);
        if (link->host)
            link->host->Post([link, fn] {
                CCEditor* editor = nullptr;
                {
                    std::lock_guard inner(link->lock);
                    editor = link->editor;
                }
                if (editor) // cleared only on this thread
                    (editor->*fn)();
            });
    }
};

CCEditor::CCEditor(CAudioEffect& effect, uint32_t pollMs)
    : CCPageManager({0, 0, kWidth, kHeight}), m_effect(effect), m_pollMs(pollMs),
      m_wakeLink(std::make_shared<WakeLink>())
{
    m_effect.clearEditorLink();
    ++g_instances;
    m_effect.linkEditor(this);
}

CCEditor::~CCEditor()
{
    close();
    // The page tree goes before whatever the derived editor still owns.
    while (firstChild)
        delete firstChild;
    --g_instances;
    m_effect.clearEditorLink();
}

void CCEditor::deletePageTree()
{
    toolkit::CCPageLock lock(*this);
    modal = nullptr;
    while (firstChild)
        delete firstChild;
}

int CCEditor::instanceCount()
{
    return g_instances.load();
}

bool CCEditor::open(platform::gui::HostWindow& parent)
{
    toolkit::CCPageLock lock(*this);
    ++m_openCount;
    m_host = &parent;
    m_windowThread = std::this_thread::get_id();
    {
        std::lock_guard guard(m_wakeLink->lock);
        m_wakeLink->editor = this;
        m_wakeLink->host = &parent;
    }
    base::trace("open editor instance count = %d\n", instanceCount());
    if (!m_surface)
        m_surface = parent.OpenSurface(*this);
    createContent();
    // The host draws the whole page once it has set this again.
    SetDrawable(false);
    armRefresh();
    return true;
}

void CCEditor::close()
{
    toolkit::CCPageLock lock(*this);
    if (m_openCount == 0)
        return;
    --m_openCount;
    SetLive(false);
    {
        std::lock_guard guard(m_wakeLink->lock);
        m_wakeLink->editor = nullptr;
        m_wakeLink->host = nullptr;
    }
    if (m_surface && m_host) {
        stopTimers();
        m_host->CloseSurface();
    }
    m_surface = nullptr;
    m_host = nullptr;
}

void CCEditor::stopTimers()
{
    Services().StopTimer(kRefreshTimer);
    Services().StopTimer(kPollTimer);
    m_refreshRunning = false;
    m_pollRunning = false;
}

void CCEditor::wakePoll()
{
    if (m_pollRunning || !isOpen())
        return;
    m_pollRunning = true;
    Services().StartTimer(kPollTimer, m_pollMs);
}

void CCEditor::resumePollIfWork()
{
    if (!m_pollRunning && isOpen() && pollHasWork())
        wakePoll();
}

std::function<void()> CCEditor::pollWaker() const
{
    return [link = m_wakeLink] { WakeLink::post(link, &CCEditor::wakePoll); };
}

void CCEditor::Present(const toolkit::CCRect& rect)
{
    CCPageManager::Present(rect);
    if (std::this_thread::get_id() == m_windowThread)
        armRefresh();
    else
        WakeLink::post(m_wakeLink, &CCEditor::armRefresh);
}

void CCEditor::armRefresh()
{
    if (m_refreshRunning || !isOpen())
        return;
    m_refreshRunning = true;
    Services().StartTimer(kRefreshTimer, kRefreshMs);
}

void CCEditor::refreshTick()
{
    // Redraws are presented as they happen; the ticks go on while the page
    // still changes and stop once it is clean.
    toolkit::CCPageLock lock(*this);
    if (dirtyPending || !Animator().IsIdle())
        return;
    Services().StopTimer(kRefreshTimer);
    m_refreshRunning = false;
}

bool CCEditor::deferCloseWhileBusy()
{
    if (!m_busy && !closeMustWait())
        return false;
    if (!m_closeDeferred)
        base::trace("Close put off until the work under way has ended\n");
    m_closeDeferred = true;
    wakePoll(); // the poll carries the close out once the work has ended
    return true;
}

void CCEditor::setBusy(bool on)
{
    m_busy = on;
    if (on)
        wakePoll(); // the poll waits out the other program
    if (!on && m_closeDeferred) {
        m_closeDeferred = false;
        if (m_host)
            m_host->PostClose();
    }
}

bool CCEditor::Dispatch(CCMsg& msg)
{
    // Input waits for nothing while the editor is busy: it is dropped.
    if (m_busy && (msg.IsMouse() || msg.type == toolkit::kMsgKeyDown || msg.type == toolkit::kMsgKeyUp))
        return false;
    // The wheel reaches the page only once the content exists.
    if (msg.type == toolkit::kMsgWheel && !m_wheelEnabled)
        return false;
    const bool handled = CCPageManager::Dispatch(msg);
    // Whatever the message started (a command, a device read) may give the
    // poll work.
    resumePollIfWork();
    return handled;
}

bool CCEditor::HandleManagerMessage(CCMsg& msg)
{
    if (msg.type == toolkit::kMsgValueChanged) {
        if (msg.param1 < kForwardBelow) {
            CCMsg forwarded = msg;
            forwarded.type = toolkit::kMsgForwardedValue;
            if (listener && listener->Offer(forwarded))
                return true;
        } else if (msg.param1 >= kFirstCommand && msg.param1 <= kLastCommand && msg.param2 > 0) {
            if (msg.param1 == kCloseCommand) {
                if (m_host)
                    m_host->PostClose();
                return true;
            }
            if (onCommand(msg))
                return true;
        }
    } else if (msg.type == toolkit::kMsgTimer && msg.param1 == static_cast<int32_t>(kPollTimer)) {
        if (!m_busy)
            onPoll();
        if (m_closeDeferred && !m_busy && !closeMustWait()) {
            m_closeDeferred = false;
            if (m_host)
                m_host->PostClose();
        }
        // Busy, the editor waits for another program: the poll goes on.
        if (m_pollRunning && !m_busy && !m_closeDeferred && !pollHasWork()) {
            Services().StopTimer(kPollTimer);
            m_pollRunning = false;
        }
        return true;
    } else if (msg.type == toolkit::kMsgTimer && msg.param1 == static_cast<int32_t>(kRefreshTimer)) {
        refreshTick();
        return true;
    }
    return CCPageManager::HandleManagerMessage(msg);
}

} // namespace framework
