/*
 * Routes window input through the page tree, with an open modal panel taking precedence, and
 * tracks hover, cursor and fades for the root object. Each Dispatch holds the re-entrant lock and
 * a redraw batch, so the redraws one message causes are presented together; dispatches may nest,
 * since ShowModal dispatches kMsgModalClosed. Closing a panel only unlinks it into m_closedPanels,
 * and deletion waits until the outermost dispatch ends, so a handler inside that panel can close
 * it. Fades go to the animator, whose returned wait the window turns into the next RunFadeStep
 * call.
 */
#include "toolkit/CCPageManager.h"

#include "toolkit/CCWindowServices.h"

namespace toolkit {

namespace {

// Runs BeginBatch/EndBatch around a scope, also when a handler throws.
class BatchScope {
public:
    // The destructor pairs EndBatch with BeginBatch, so an exception leaving the scope still ends
    // the batch and flushes what it gathered.
    explicit BatchScope(CCPageManager& m) : m_manager(m) { m_manager.BeginBatch(); }
    ~BatchScope() { m_manager.EndBatch(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    CCPageManager& m_manager;
};

} // namespace

CCPageManager::CCPageManager(const CCRect& r) : CCPageObject(r), m_animator(*this), m_services(*this) {}

CCPageManager::~CCPageManager()
{
    // Fades and the window's pending fade step go first so no step runs on objects being deleted.
    m_animator.Clear();
    if (m_window)
        m_window->CancelFadeStep();
    // Each child's destructor unlinks it from this parent, so firstChild moves on with every
    // delete.
    while (firstChild)
        delete firstChild;
    for (CCPageObject* p : m_closedPanels)
        delete p;
    m_closedPanels.clear();
}

void CCPageManager::Lock()
{
    m_lock.lock();
    // The mutex is recursive, so nested calls from the same thread only deepen the count.
    ++m_lockDepth;
}

void CCPageManager::Unlock()
{
    --m_lockDepth;
    m_lock.unlock();
}

bool CCPageManager::Dispatch(CCMsg& msg)
{
    CCPageLock lock(*this);
    bool handled = false;
    // Counts nesting so BuryClosedPanels runs only when the outermost dispatch returns.
    ++m_dispatchDepth;
    {
        // Every redraw this message causes is presented once, as one rectangle.
        BatchScope batch(*this);
        try {
            handled = DispatchInner(msg);
        } catch (const CCPageException&) {
            handled = false;
        }
    }
    if (--m_dispatchDepth == 0)
        BuryClosedPanels();
    return handled;
}

bool CCPageManager::DispatchInner(CCMsg& msg)
{
    // The manager itself answers first, for redraw requests and the hover timer.
    if (Offer(msg))
        return true;
    const bool mouse = msg.IsMouse();
    if (msg.type == kMsgMouseMove) {
        // Hover starts empty for each move; unless something calls SetHoverObject during delivery,
        // the pointer counts as over nothing.
        previousHover = hover;
        hover = nullptr;
    }
    bool handled = false;
    if (modal) {
        // While a panel is open, keyboard and other non-mouse messages are not routed at all.
        if (!mouse)
            return false;
        auto& m = static_cast<CCMouseMsg&>(msg);
        CCPageObject* panel = modal;
        const int mode = panel->ModalCloseMode();
        // In close modes 1 and 2 the panel claims every press query outright.
        if (msg.type == kMsgPressQuery && (mode == 1 || mode == 2)) {
            msg.sender = panel;
            return true;
        }
        // A press outside the panel always closes it; an unhandled press inside closes it only in
        // modes 0 and 2.
        if (panel->HitTest(m.x, m.y)) {
            handled = panel->Deliver(msg);
            if (!handled && msg.type == kMsgLeftDown && (mode == 0 || mode == 2))
                ShowModal(nullptr);
        } else if (msg.type == kMsgLeftDown) {
            ShowModal(nullptr);
        }
        // While a panel is open every press is claimed, so the press that
        // follows reaches the close rules above instead of moving the window.
        if (!handled && msg.type == kMsgPressQuery) {
            // panel still points to a live object after ShowModal(nullptr), since its deletion
            // waits for m_dispatchDepth to reach zero.
            msg.sender = panel;
            handled = true;
        }
    } else {
        // Without a panel, the focus object, when set, sees mouse messages before the tree does.
        if (mouse && focus && focus->HandleMouse(static_cast<CCMouseMsg&>(msg)))
            return true;
        for (CCPageObject* c = firstChild; c;) {
            // The next sibling is read first because a handler may delete c.
            CCPageObject* next = c->nextSibling;
            if (c->Deliver(msg))
                return true;
            c = next;
        }
    }
    // Leaving an object for empty space starts the hover timer; entering a new object does not.
    if (msg.type == kMsgMouseMove && hover != previousHover) {
        if (previousHover)
            previousHover->SetHover(false);
        if (hover)
            hover->SetHover(true);
        else if (previousHover)
            m_services.StartTimer(kHoverTimerId, kHoverTimerMs);
    }
    if (mouse && enabled) {
        auto& m = static_cast<CCMouseMsg&>(msg);
        CCPageObject* over = hover ? hover : this;
        // The cursor comes from the hovered object, or from the manager when nothing is hovered.
        m_services.UseCursor(over->GetCursor(m.x, m.y));
    }
    return handled;
}

bool CCPageManager::HandleManagerMessage(CCMsg& msg)
{
    if (msg.type == kMsgRedraw) {
        // When not live the request is still claimed but draws nothing; onlyThis passes the sender
        // so only it is composited, otherwise its whole rectangle is redrawn.
        if (live && msg.sender)
            Redraw(msg.sender->rect, msg.onlyThis ? msg.sender : nullptr);
        return true;
    }
    if (msg.type == kMsgTimer && msg.param1 == static_cast<int32_t>(kHoverTimerId)) {
        CCMsg hoverMsg(kMsgHoverTimer);
        hoverMsg.sender = hover;
        // The hover message goes to the first child only, with the current hover object as sender.
        if (firstChild)
            firstChild->Deliver(hoverMsg);
        return true;
    }
    return false;
}

void CCPageManager::ShowModal(CCPageObject* panel)
{
    CCPageLock lock(*this);
    // Every pointer slot is dropped, since it may point into the closing panel.
    hover = focus = previousHover = keyFocus = nullptr;
    if (modal) {
        CCPageObject* old = modal;
        modal = nullptr;
        RemoveChild(old);
        m_closedPanels.push_back(old);
        // Outside any dispatch the old panel is deleted at once; inside one it waits in
        // m_closedPanels.
        if (m_dispatchDepth == 0)
            BuryClosedPanels();
        CCMsg closed(kMsgModalClosed);
        // The close is announced through a full dispatch, which nests inside any dispatch already
        // running.
        Dispatch(closed);
    }
    if (panel) {
        modal = panel;
        AddChild(panel);
    }
    // false redraws the manager's whole area, covering both the old panel and the new one.
    Invalidate(false);
}

void CCPageManager::BuryClosedPanels()
{
    while (!m_closedPanels.empty()) {
        CCPageObject* p = m_closedPanels.back();
        m_closedPanels.pop_back();
        delete p;
    }
}

void CCPageManager::SetHoverObject(CCPageObject* object)
{
    // A disabled object cannot become the hover object; the current one stays.
    if (object && !object->enabled)
        return;
    hover = object;
    // Any change from the previous hover object restarts the hover timer.
    if (hover != previousHover)
        m_services.StartTimer(kHoverTimerId, kHoverTimerMs);
}

void CCPageManager::ForgetSubtree(CCPageObject* root)
{
    // RemoveChild calls this, so no slot or fade keeps pointing into a detached subtree.
    m_animator.CancelSubtree(root);
    for (CCPageObject** slot : {&focus, &hover, &previousHover, &modal, &menuOwner, &keyFocus})
        if (*slot && (*slot)->IsInSubtreeOf(root))
            *slot = nullptr;
}

void CCPageManager::FadeTo(CCPageObject* object, uint8_t target, uint32_t factor, uint16_t doneMsg)
{
    if (!object)
        return;
    // Only a live, shown object animates; otherwise alpha jumps to target and doneMsg is delivered
    // before FadeTo returns.
    if (live && object->IsShownAndVisible()) {
        m_animator.Add(object, target, factor, doneMsg);
        ScheduleFades(0);
        return;
    }
    object->alpha = target;
    object->Invalidate(true);
    if (doneMsg != 0) {
        CCMsg msg(doneMsg);
        msg.sender = object;
        object->Deliver(msg);
    }
}

void CCPageManager::RunFadeStep()
{
    CCPageLock lock(*this);
    int64_t wait;
    {
        BatchScope batch(*this);
        // The batch makes every object this step redraws present as one rectangle; Step answers
        // the wait until the next step, or kNoWait.
        wait = m_animator.Step();
    }
    ScheduleFades(wait);
}

void CCPageManager::ScheduleFades(int64_t wait)
{
    if (!m_window)
        return;
    // kNoWait cancels the window's pending step; any other wait is narrowed to 32 bits for the
    // window.
    if (wait == CCFadeAnimator::kNoWait)
        m_window->CancelFadeStep();
    else
        m_window->ScheduleFadeStep(static_cast<uint32_t>(wait));
}

} // namespace toolkit
