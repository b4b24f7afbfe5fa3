/*
 * Keeps a list of running opacity fades and advances them on each Step. Each object's alpha moves
 * linearly from its starting value to its target, and Step answers how long to sleep until some
 * alpha next changes by one. Fades added while Step runs go to a pending list and are merged after
 * the pass. Cancelled or replaced fades are blanked (their object set to null) during a pass and
 * erased afterwards, so indices and references into the list stay valid while done-message
 * handlers run.
 */
#include "toolkit/CCFadeAnimator.h"

#include "base/MonotonicClock.h"
#include "toolkit/CCPageManager.h"

#include <algorithm>
#include <cstdlib>

namespace toolkit {

namespace {
// Room for the fades of a busy page without growing during a step.
constexpr size_t kReserved = 64;
} // namespace

// Unless SetClock replaces it, time comes from the platform monotonic clock, read through Now.
CCFadeAnimator::CCFadeAnimator(CCPageManager& manager) : m_manager(manager), m_clock([] { return base::monotonicMs(); })
{
    m_fades.reserve(kReserved);
    m_pending.reserve(kReserved);
}

void CCFadeAnimator::Add(CCPageObject* object, uint8_t to, uint32_t factor, uint16_t doneMsg)
{
    if (!object)
        return;
    for (CCFade& f : m_fades)
        if (f.object == object)
            f.object = nullptr; // replaced; removed after the step or below
    std::erase_if(m_pending, [&](const CCFade& f) { return f.object == object; });
    if (!object->animating)
        object->SetAnimatingTree(true);
    CCFade fade;
    fade.start = Now();
    fade.object = object;
    fade.from = object->alpha;
    fade.to = to;
    // Duration scales with the distance: from 200 to 50 with factor 10 gives 150 * 10 / 10 = 150
    // ms. Equal alphas give 0 ms and mark the fade done at once.
    fade.duration = static_cast<uint32_t>(std::abs(int(to) - int(fade.from))) * factor / 10;
    fade.doneMsg = doneMsg;
    fade.done = fade.from == fade.to ? 1 : 0;
    // While a step runs, m_fades must not grow, so the fade waits in m_pending until Merge.
    if (m_stepping) {
        m_pending.push_back(fade);
        return;
    }
    // Outside a step, blanked records, including the one just replaced, are erased before the new
    // fade is appended.
    std::erase_if(m_fades, [](const CCFade& f) { return f.object == nullptr; });
    m_fades.push_back(fade);
}

void CCFadeAnimator::CancelSubtree(const CCPageObject* root)
{
    // Blanked records are skipped by testing the object before walking its ancestry.
    auto inside = [root](const CCFade& f) { return f.object && f.object->IsInSubtreeOf(root); };
    for (CCFade& f : m_fades)
        if (inside(f))
            f.object = nullptr;
    std::erase_if(m_pending, inside);
    // During a step the blanked records stay, and Step erases them after its pass.
    if (!m_stepping)
        std::erase_if(m_fades, [](const CCFade& f) { return f.object == nullptr; });
}

void CCFadeAnimator::Clear()
{
    // Records are blanked rather than erased so that a running Step loop, which rereads each
    // record after its handlers, skips them.
    for (CCFade& f : m_fades)
        f.object = nullptr;
    m_pending.clear();
    if (!m_stepping)
        m_fades.clear();
}

int64_t CCFadeAnimator::StepOne(CCFade& fade, uint32_t now)
{
    CCPageObject* object = fade.object;
    // Linear interpolation: from 0 to 255 over 255 ms gives alpha 100 at 100 ms. With zero
    // duration, or past the end, the alpha is the target.
    const uint32_t elapsed = base::elapsedMs(fade.start, now);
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
    // A fade whose start already equalled its target only repaints and reports completion.
    if (fade.done) {
        object->Invalidate(true);
        deliverDone();
        return 0;
    }
    // Repaint only when the integer alpha changed. The done message goes out once, on the step
    // that reaches the target.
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
    if (m_fades.empty() && m_pending.empty())
        return kNoWait;
    const uint32_t now = Now();
    int64_t wait = kNoWait;
    m_stepping = true;
    // Index loop: handlers of the done message may add fades (they go to
    // m_pending) or cancel them (their records are blanked, not erased).
    for (size_t i = 0; i < m_fades.size(); ++i) {
        if (!m_fades[i].object)
            continue;
        // StepOne works on a copy and the stored record is reread afterwards, since a done-message
        // handler may blank or replace it. No reallocation happens because additions go to
        // m_pending.
        CCFade fade = m_fades[i];
        const int64_t w = StepOne(fade, now);
        CCFade& stored = m_fades[i];
        if (!stored.object)
            continue; // cancelled or replaced by a handler
        // A finished fade clears the animating mark of the object's tree and is blanked for the
        // erase after the loop.
        if (fade.done || stored.object->alpha == stored.to) {
            stored.object->SetAnimatingTree(false);
            stored.object = nullptr;
            continue;
        }
        // The soonest due step across all fades decides the wait.
        wait = wait == kNoWait ? w : std::min(wait, w);
    }
    m_stepping = false;
    std::erase_if(m_fades, [](const CCFade& f) { return f.object == nullptr; });
    const bool added = !m_pending.empty();
    Merge();
    if (m_fades.empty())
        return kNoWait;
    // A fade added by a handler takes its first step at once.
    return (added || wait == kNoWait) ? 0 : wait;
}

void CCFadeAnimator::Merge()
{
    for (const CCFade& f : m_pending) {
        // A pending fade replaces any listed record of the same object and marks the tree
        // animating again, since the finished pass may have cleared that mark.
        std::erase_if(m_fades, [&](const CCFade& g) { return g.object == f.object; });
        m_fades.push_back(f);
        f.object->SetAnimatingTree(true);
    }
    m_pending.clear();
}

} // namespace toolkit
