#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace toolkit {

class CCPageManager;
class CCPageObject;

// One running fade of an object's opacity.
struct CCFade {
    uint32_t start = 0; // clock milliseconds
    CCPageObject* object = nullptr;
    uint32_t duration = 0; // ms
    uint16_t doneMsg = 0;  // message type delivered at the end, 0 = none
    uint8_t from = 0;
    uint8_t to = 0;
    uint8_t done = 0; // `from` equalled `to` when the fade was made
};

// Moves objects' alpha toward their targets over time. It runs on the
// window thread as a timer of the manager's window: each step happens
// between messages, never while something draws, and the animator sleeps
// until the next integer alpha step is due instead of polling.
class CCFadeAnimator {
public:
    using Clock = std::function<uint32_t()>;
    // Nothing to do: no step needs scheduling.
    static constexpr int64_t kNoWait = -1;

    explicit CCFadeAnimator(CCPageManager& manager);

    // The millisecond clock (the platform's monotonic clock unless set).
    void SetClock(Clock clock) { m_clock = std::move(clock); }
    uint32_t Now() const { return m_clock(); }

    // Starts a fade from the object's current alpha to `to`; it lasts
    // |to - from| * factor / 10 ms. A fade of the same object is replaced.
    void Add(CCPageObject* object, uint8_t to, uint32_t factor, uint16_t doneMsg);
    // Drops the fades of every object in the subtree.
    void CancelSubtree(const CCPageObject* root);
    void Clear();

    // Runs one step of every fade at the current time; answers the wait in
    // ms until the next step is due, or kNoWait when no fade is left.
    int64_t Step();

    bool IsIdle() const { return m_fades.empty() && m_pending.empty(); }
    const std::vector<CCFade>& Fades() const { return m_fades; }

private:
    int64_t StepOne(CCFade& fade, uint32_t now);
    void Merge();

    CCPageManager& m_manager;
    Clock m_clock;
    std::vector<CCFade> m_fades;
    std::vector<CCFade> m_pending; // added while a step runs
    bool m_stepping = false;
};

} // namespace toolkit
