/*
 * Keeps a table of views, one per parameter, and a queue of parameter indices waiting to be shown,
 * both guarded by the recursive mutex. postUpdate puts single indices at the back and the
 * refresh-all marker at the front. processUpdates hands each queued index to deliverParameter with
 * its view and clears its pending mark. attach must run first: without a table, postUpdate queues
 * nothing.
 */
#include "framework/CVSProcess.h"

namespace framework {

CVSProcess::~CVSProcess()
{
    clearViews();
    m_views.clear();
    m_queue.clear();
}

void CVSProcess::lock()
{
    m_mutex.lock();
    ++m_lockDepth;
}

void CVSProcess::unlock()
{
    --m_lockDepth;
    m_mutex.unlock();
}

void CVSProcess::attach()
{
    const uint32_t count = parameterCount();
    // With no parameters the table stays empty, so every later index is out of range and nothing
    // is queued.
    if (count == 0)
        return;
    lock();
    m_views.assign(count, ViewEntry{});
    unlock();
}

void CVSProcess::setView(uint32_t index, CCPageObject* view)
{
    lock();
    if (index < m_views.size())
        m_views[index].view = view;
    unlock();
}

CCPageObject* CVSProcess::getView(uint32_t index)
{
    lock();
    CCPageObject* view = index < m_views.size() ? m_views[index].view : nullptr;
    unlock();
    return view;
}

void CVSProcess::setPending(uint32_t index, bool pending)
{
    lock();
    if (index < m_views.size())
        m_views[index].pending = pending ? 1 : 0;
    unlock();
}

void CVSProcess::clearViews()
{
    lock();
    for (ViewEntry& e : m_views)
        e = ViewEntry{};
    unlock();
}

void CVSProcess::postUpdate(uint32_t index)
{
    lock();
    if (!m_views.empty()) {
        // The marker goes to the front, so the next processUpdates sees it first and refreshes
        // every view.
        if (index == kUpdateAll) {
            m_queue.push_front(index);
        } else if (index < m_views.size() && m_views[index].view) {
            // Only an index inside the table that has a view is queued. Nothing checks for an
            // index already queued, so an index posted twice is delivered twice.
            m_queue.push_back(index);
            m_views[index].pending = 1;
        }
    }
    unlock();
}

uint32_t CVSProcess::peekUpdate()
{
    lock();
    const uint32_t index = m_queue.empty() ? kQueueEmpty : m_queue.front();
    unlock();
    return index;
}

uint32_t CVSProcess::popUpdate()
{
    lock();
    uint32_t index = kQueueEmpty;
    if (!m_queue.empty()) {
        index = m_queue.front();
        m_queue.pop_front();
    }
    unlock();
    return index;
}

void CVSProcess::clearUpdates()
{
    lock();
    m_queue.clear();
    unlock();
}

bool CVSProcess::isQueueEmpty()
{
    lock();
    const bool empty = m_queue.empty();
    unlock();
    return empty;
}

void CVSProcess::processUpdates()
{
    if (isQueueEmpty() || parameterCount() == 0)
        return;
    if (peekUpdate() == kUpdateAll) {
        // The whole queue is dropped, because refreshing every view also covers the single updates
        // queued behind the marker.
        clearUpdates();
        const uint32_t count = static_cast<uint32_t>(m_views.size());
        for (uint32_t i = 0; i < count; ++i) {
            // Delivery happens with the lock released.
            if (CCPageObject* view = getView(i)) {
                deliverParameter(i, view, false);
                setPending(i, false);
            }
        }
        return;
    }
    // Each index is popped in its own locked call, so an update posted while another is being
    // delivered is taken up by the same loop.
    for (uint32_t index = popUpdate(); index != kQueueEmpty; index = popUpdate()) {
        if (CCPageObject* view = getView(index)) {
            deliverParameter(index, view, true);
            setPending(index, false);
        }
    }
}

} // namespace framework
