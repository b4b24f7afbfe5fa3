// Redraw requests, their batching into one presented rectangle, and the
// manager's part of composite drawing.
#include "toolkit/CCDrawContext.h"
#include "toolkit/CCPageManager.h"
#include "toolkit/CCWindowServices.h"

namespace toolkit {

bool CCPageManager::HandleMessage(CCMsg& msg)
{
    // The batch is ended on both paths, so a throwing handler still flushes and does not leave
    // batchDepth raised.
    BeginBatch();
    bool handled = false;
    try {
        handled = HandleManagerMessage(msg);
    } catch (...) {
        EndBatch();
        throw;
    }
    EndBatch();
    return handled;
}

void CCPageManager::Invalidate(bool onlyThis)
{
    // The manager has no parent to bubble to, so it feeds its own redraw request straight into
    // HandleMessage.
    if (!live)
        return;
    CCMsg msg(kMsgRedraw);
    msg.sender = this;
    msg.onlyThis = onlyThis ? 1 : 0;
    HandleMessage(msg);
}

void CCPageManager::BeginBatch()
{
    CCPageLock lock(*this);
    // Only the outermost BeginBatch starts a fresh dirty rectangle.
    if (batchDepth++ == 0)
        dirtyPending = 0;
}

void CCPageManager::EndBatch()
{
    CCPageLock lock(*this);
    // An EndBatch without a matching BeginBatch does nothing.
    if (batchDepth == 0)
        return;
    if (--batchDepth == 0 && dirtyPending)
        FlushDirty();
}

void CCPageManager::AddDirtyRect(const CCRect& r)
{
    CCPageLock lock(*this);
    // Clipped to the manager first; outside a batch the visible part is presented at once.
    const CCRect visible = r.Intersected(rect);
    if (visible.IsEmpty())
        return;
    if (batchDepth == 0) {
        if (m_backBuffer)
            Present(visible);
        return;
    }
    // Inside a batch every rectangle is merged into dirtyRect, which the outermost EndBatch
    // presents once.
    dirtyRect = dirtyPending ? dirtyRect.United(visible) : visible;
    dirtyPending = 1;
}

void CCPageManager::FlushDirty()
{
    CCPageLock lock(*this);
    if (!dirtyPending)
        return;
    dirtyPending = 0;
    Present(dirtyRect);
}

void CCPageManager::Present(const CCRect& r)
{
    if (m_window)
        m_window->Present(r);
}

void CCPageManager::Redraw(const CCRect& r, CCPageObject* object)
{
    CCPageLock lock(*this);
    if (!m_backBuffer || !drawable)
        return;
    CCDrawContext& ctx = *m_backBuffer;
    // A given object overrides r, so only that object's own rectangle is redrawn.
    const CCRect area = object ? object->rect : r;
    ctx.SaveState();
    ctx.ClipTo(area);
    DrawComposite(ctx, object);
    // Marked dirty after drawing, so the presented area already holds the new pixels.
    AddDirtyRect(area);
    ctx.RestoreState();
}

void CCPageManager::RedrawAll()
{
    BeginBatch();
    Redraw(rect, nullptr);
    EndBatch();
}

void CCPageManager::DrawComposite(CCDrawContext& ctx, CCPageObject* object)
{
    if (!drawable)
        return;
    CCPageLock lock(*this);
    // An object inside the panel that overlaps no sibling is drawn directly; anything else draws
    // the tree without the panel, then the panel on top.
    if (!modal || (object && object->IsInSubtreeOf(modal) && !object->OverlapsForRedraw())) {
        CCPageObject::DrawComposite(ctx, object);
        return;
    }
    // The tree without the modal panel, then the panel over everything.
    ++ctx.modalDepth;
    // The previous exclusion is restored afterwards so nested composites keep theirs.
    const CCPageObject* before = ctx.excluded;
    ctx.excluded = modal;
    CCPageObject::DrawComposite(ctx, object);
    ctx.excluded = before;
    DrawOne(ctx, modal, true);
    --ctx.modalDepth;
}

} // namespace toolkit
