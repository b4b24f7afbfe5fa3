#include "framework/CCEditor.h"

#include "base/Trace.h"
#include "framework/CAudioEffect.h"
#include "platform/gui/HostWindow.h"

#include <atomic>

namespace framework {

using toolkit::CCMsg;

namespace {
std::atomic<int> g_instances{0};
}

CCEditor::CCEditor(CAudioEffect& effect, uint32_t pollMs)
    : CCPageManager({0, 0, kWidth, kHeight}), m_effect(effect), m_pollMs(pollMs)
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
    base::trace("open editor instance count = %d\n", instanceCount());
    if (!m_surface)
        m_surface = parent.OpenSurface(*this);
    createContent();
    // The host draws the whole page once it has set this again.
    SetDrawable(false);
    Services().StartTimer(kRefreshTimer, kRefreshMs);
    return true;
}

void CCEditor::close()
{
    toolkit::CCPageLock lock(*this);
    if (m_openCount == 0)
        return;
    --m_openCount;
    SetLive(false);
    if (m_surface && m_host) {
        Services().StopTimer(kRefreshTimer);
        Services().StopTimer(kPollTimer);
        m_host->CloseSurface();
    }
    m_surface = nullptr;
    m_host = nullptr;
}

bool CCEditor::deferCloseWhileBusy()
{
    if (!m_busy && !closeMustWait())
        return false;
    if (!m_closeDeferred)
        base::trace("Close put off until the work under way has ended\n");
    m_closeDeferred = true;
    return true;
}

void CCEditor::setBusy(bool on)
{
    m_busy = on;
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
    return CCPageManager::Dispatch(msg);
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
        return true;
    } else if (msg.type == toolkit::kMsgTimer && msg.param1 == static_cast<int32_t>(kRefreshTimer)) {
        return true; // nothing to refresh on a tick: redraws are presented as they happen
    }
    return CCPageManager::HandleManagerMessage(msg);
}

} // namespace framework
