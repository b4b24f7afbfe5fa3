#include "toolkit/CCFadeAnimator.h"

#include "platform/clock/MonotonicClock.h"
#include "toolkit/CCPageManager.h"

#include <algorithm>
#include <cstdlib>

namespace toolkit {

namespace {
// Room for the fades of a busy page without growing during a step.
constexpr size_t kReserved = 64;
} // namespace

CCFadeAnimator::CCFadeAnimator(CCPageManager& manager) : manager_(manager), clock_([] { return platform::monotonicMs(); })
{
    fades_.reserve(kReserved);
    pending_.reserve(kReserved);
}

void CCFadeAnimator::Add(CCPageObject* object, uint8_t to, uint32_t factor, uint16_t doneMsg)
{
    if (!object)
        return;
    for (CCFade& f : fades_)
        if (f.object == object)
            f.object = nullptr; // replaced; removed after the step or below
    std::erase_if(pending_, [&](const CCFade& f) { return f.object == object; });
    if (!object->animating)
        object->SetAnimatingTree(true);
    CCFade fade;
    fade.start = Now();
    fade.object = object;
    fade.from = object->alpha;
    fade.to = to;
    fade.duration = static_cast<uint32_t>(std::abs(int(to) - int(fade.from))) * factor / 10;
    fade.doneMsg = doneMsg;
    fade.done = fade.from == fade.to ? 1 : 0;
    if (stepping_) {
        pending_.push_back(fade);
        return;
    }
    std::erase_if(fades_, [](const CCFade& f) { return f.object == nullptr; });
    fades_.push_back(fade);
}

void CCFadeAnimator::CancelSubtree(const CCPageObject* root)
{
    auto inside = [root](const CCFade& f) { return f.object && f.object->IsInSubtreeOf(root); };
    for (CCFade& f : fades_)
        if (inside(f))
            f.object = nullptr;
    std::erase_if(pending_, inside);
    if (!stepping_)
        std::erase_if(fades_, [](const CCFade& f) { return f.object == nullptr; });
}

void CCFadeAnimator::Clear()
{
    for (CCFade& f : fades_)
        f.object = nullptr;
    pending_.clear();
    if (!stepping_)
        fades_.clear();
}

int64_t CCFadeAnimator::StepOne(CCFade& fade, uint32_t now)
{
    CCPageObject* object = fade.object;
    const uint32_t elapsed = platform::elapsedMs(fade.start, now);
    const int from = fade.from, to = fade.to;
    int a = to;
    if (fade.duration != 0 && elapsed <= fade.duration)
        a = std::clamp(from + (to - from) * int64_t(elapsed) / int64_t(fade.duration), int64_t(0), int64_t(255)) & 0xFF;

    auto deliverDone = [&] {
        if (fade.doneMsg != 0 && fade.object) {
            CCMsg msg(fade.doneMsg);
            msg.sender = object;
            object->Deliver(msg);
        }
    };
    if (fade.done) {
        object->Invalidate(true);
        deliverDone();
        return 0;
    }
    if (a != object->alpha) {
        object->alpha = static_cast<uint8_t>(a);
        object->Invalidate(true);
        if (a == to)
            deliverDone();
    }
    if (a == to)
        return 0;
    // The earliest time at which the alpha reaches its next integer value.
    const int next = a + (to > from ? 1 : -1);
    const int64_t num = int64_t(std::abs(next - from)) * fade.duration;
    const int64_t den = std::abs(to - from);
    const int64_t due = (num + den - 1) / den;
    return std::max<int64_t>(due - int64_t(elapsed), 1);
}

int64_t CCFadeAnimator::Step()
{
    if (fades_.empty() && pending_.empty())
        return kNoWait;
    const uint32_t now = Now();
    int64_t wait = kNoWait;
    stepping_ = true;
    // Index loop: handlers of the done message may add fades (they go to
    // pending_) or cancel them (their records are blanked, not erased).
    for (size_t i = 0; i < fades_.size(); ++i) {
        if (!fades_[i].object)
            continue;
        CCFade fade = fades_[i];
        const int64_t w = StepOne(fade, now);
        CCFade& stored = fades_[i];
        if (!stored.object)
            continue; // cancelled or replaced by a handler
        if (fade.done || stored.object->alpha == stored.to) {
            stored.object->SetAnimatingTree(false);
            stored.object = nullptr;
            continue;
        }
        wait = wait == kNoWait ? w : std::min(wait, w);
    }
    stepping_ = false;
    std::erase_if(fades_, [](const CCFade& f) { return f.object == nullptr; });
    const bool added = !pending_.empty();
    Merge();
    if (fades_.empty())
        return kNoWait;
    // A fade added by a handler takes its first step at once.
    return (added || wait == kNoWait) ? 0 : wait;
}

void CCFadeAnimator::Merge()
{
    for (const CCFade& f : pending_) {
        std::erase_if(fades_, [&](const CCFade& g) { return g.object == f.object; });
        fades_.push_back(f);
        f.object->SetAnimatingTree(true);
    }
    pending_.clear();
}

} // namespace toolkit
