#include "framework/CVSProcess.h"

CVSProcess::~CVSProcess() {
    clearViews();
    views_.clear();
    queue_.clear();
}

void CVSProcess::lock() {
    mutex_.lock();
    ++lockDepth_;
}

void CVSProcess::unlock() {
    --lockDepth_;
    mutex_.unlock();
}

void CVSProcess::attach() {
    const uint32_t count = parameterCount();
    if (count == 0) return;
    lock();
    views_.assign(count, ViewEntry{});
    unlock();
}

void CVSProcess::setView(uint32_t index, CCPageObject* view) {
    lock();
    if (index < views_.size()) views_[index].view = view;
    unlock();
}

CCPageObject* CVSProcess::getView(uint32_t index) {
    lock();
    CCPageObject* view = index < views_.size() ? views_[index].view : nullptr;
    unlock();
    return view;
}

void CVSProcess::setPending(uint32_t index, bool pending) {
    lock();
    if (index < views_.size()) views_[index].pending = pending ? 1 : 0;
    unlock();
}

void CVSProcess::clearViews() {
    lock();
    for (ViewEntry& e : views_) e = ViewEntry{};
    unlock();
}

void CVSProcess::postUpdate(uint32_t index) {
    lock();
    if (!views_.empty()) {
        if (index == kUpdateAll) {
            queue_.push_front(index);
        } else if (index < views_.size() && views_[index].view) {
            queue_.push_back(index);
            views_[index].pending = 1;
        }
    }
    unlock();
}

uint32_t CVSProcess::peekUpdate() {
    lock();
    const uint32_t index = queue_.empty() ? kQueueEmpty : queue_.front();
    unlock();
    return index;
}

uint32_t CVSProcess::popUpdate() {
    lock();
    uint32_t index = kQueueEmpty;
    if (!queue_.empty()) {
        index = queue_.front();
        queue_.pop_front();
    }
    unlock();
    return index;
}

void CVSProcess::clearUpdates() {
    lock();
    queue_.clear();
    unlock();
}

bool CVSProcess::isQueueEmpty() {
    lock();
    const bool empty = queue_.empty();
    unlock();
    return empty;
}

void CVSProcess::processUpdates() {
    if (isQueueEmpty() || parameterCount() == 0) return;
    if (peekUpdate() == kUpdateAll) {
        clearUpdates();
        const uint32_t count = static_cast<uint32_t>(views_.size());
        for (uint32_t i = 0; i < count; ++i) {
            // Delivery happens with the lock released.
            if (CCPageObject* view = getView(i)) {
                deliverParameter(i, view, false);
                setPending(i, false);
            }
        }
        return;
    }
    for (uint32_t index = popUpdate(); index != kQueueEmpty; index = popUpdate()) {
        if (CCPageObject* view = getView(index)) {
            deliverParameter(index, view, true);
            setPending(index, false);
        }
    }
}
