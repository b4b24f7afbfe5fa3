#include "toolkit/CCPageManager.h"

#include "toolkit/CCWindowServices.h"

namespace toolkit {

namespace {

// Runs BeginBatch/EndBatch around a scope, also when a handler throws.
class BatchScope {
public:
    explicit BatchScope(CCPageManager& m) : m_(m) { m_.BeginBatch(); }
    ~BatchScope() { m_.EndBatch(); }
    BatchScope(const BatchScope&) = delete;
    BatchScope& operator=(const BatchScope&) = delete;

private:
    CCPageManager& m_;
};

} // namespace

CCPageManager::CCPageManager(const CCRect& r) : CCPageObject(r), animator_(*this), services_(*this) {}

CCPageManager::~CCPageManager()
{
    animator_.Clear();
    if (window_)
        window_->CancelFadeStep();
    while (firstChild)
        delete firstChild;
    for (CCPageObject* p : closedPanels_)
        delete p;
    closedPanels_.clear();
}

void CCPageManager::Lock()
{
    lock_.lock();
    ++lockDepth_;
}

void CCPageManager::Unlock()
{
    --lockDepth_;
    lock_.unlock();
}

bool CCPageManager::Dispatch(CCMsg& msg)
{
    CCPageLock lock(*this);
    bool handled = false;
    ++dispatchDepth_;
    {
        // Every redraw this message causes is presented once, as one rectangle.
        BatchScope batch(*this);
        try {
            handled = DispatchInner(msg);
        } catch (const CCPageException&) {
            handled = false;
        }
    }
    if (--dispatchDepth_ == 0)
        BuryClosedPanels();
    return handled;
}

bool CCPageManager::DispatchInner(CCMsg& msg)
{
    if (Offer(msg))
        return true;
    const bool mouse = msg.IsMouse();
    if (msg.type == kMsgMouseMove) {
        previousHover = hover;
        hover = nullptr;
    }
    bool handled = false;
    if (modal) {
        if (!mouse)
            return false;
        auto& m = static_cast<CCMouseMsg&>(msg);
        CCPageObject* panel = modal;
        const int mode = panel->ModalCloseMode();
        if (msg.type == kMsgPressQuery && (mode == 1 || mode == 2)) {
            msg.sender = panel;
            return true;
        }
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
            msg.sender = panel;
            handled = true;
        }
    } else {
        if (mouse && focus && focus->HandleMouse(static_cast<CCMouseMsg&>(msg)))
            return true;
        for (CCPageObject* c = firstChild; c;) {
            CCPageObject* next = c->nextSibling;
            if (c->Deliver(msg))
                return true;
            c = next;
        }
    }
    if (msg.type == kMsgMouseMove && hover != previousHover) {
        if (previousHover)
            previousHover->SetHover(false);
        if (hover)
            hover->SetHover(true);
        else if (previousHover)
            services_.StartTimer(kHoverTimerId, kHoverTimerMs);
    }
    if (mouse && enabled) {
        auto& m = static_cast<CCMouseMsg&>(msg);
        CCPageObject* over = hover ? hover : this;
        services_.UseCursor(over->GetCursor(m.x, m.y));
    }
    return handled;
}

bool CCPageManager::HandleManagerMessage(CCMsg& msg)
{
    if (msg.type == kMsgRedraw) {
        if (live && msg.sender)
            Redraw(msg.sender->rect, msg.onlyThis ? msg.sender : nullptr);
        return true;
    }
    if (msg.type == kMsgTimer && msg.param1 == static_cast<int32_t>(kHoverTimerId)) {
        CCMsg hoverMsg(kMsgHoverTimer);
        hoverMsg.sender = hover;
        if (firstChild)
            firstChild->Deliver(hoverMsg);
        return true;
    }
    return false;
}

void CCPageManager::ShowModal(CCPageObject* panel)
{
    CCPageLock lock(*this);
    hover = focus = previousHover = nullptr;
    if (modal) {
        CCPageObject* old = modal;
        modal = nullptr;
        RemoveChild(old);
        closedPanels_.push_back(old);
        if (dispatchDepth_ == 0)
            BuryClosedPanels();
        CCMsg closed(kMsgModalClosed);
        Dispatch(closed);
    }
    if (panel) {
        modal = panel;
        AddChild(panel);
    }
    Invalidate(false);
}

void CCPageManager::BuryClosedPanels()
{
    while (!closedPanels_.empty()) {
        CCPageObject* p = closedPanels_.back();
        closedPanels_.pop_back();
        delete p;
    }
}

void CCPageManager::SetHoverObject(CCPageObject* object)
{
    if (object && !object->enabled)
        return;
    hover = object;
    if (hover != previousHover)
        services_.StartTimer(kHoverTimerId, kHoverTimerMs);
}

void CCPageManager::ForgetSubtree(CCPageObject* root)
{
    animator_.CancelSubtree(root);
    for (CCPageObject** slot : {&focus, &hover, &previousHover, &modal, &menuOwner})
        if (*slot && (*slot)->IsInSubtreeOf(root))
            *slot = nullptr;
}

void CCPageManager::FadeTo(CCPageObject* object, uint8_t target, uint32_t factor, uint16_t doneMsg)
{
    if (!object)
        return;
    if (live && object->IsShownAndVisible()) {
        animator_.Add(object, target, factor, doneMsg);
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
        wait = animator_.Step();
    }
    ScheduleFades(wait);
}

void CCPageManager::ScheduleFades(int64_t wait)
{
    if (!window_)
        return;
    if (wait == CCFadeAnimator::kNoWait)
        window_->CancelFadeStep();
    else
        window_->ScheduleFadeStep(static_cast<uint32_t>(wait));
}

} // namespace toolkit
