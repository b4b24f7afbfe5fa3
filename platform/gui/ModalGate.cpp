#include "platform/gui/ModalGate.h"

#include "platform/gui/EventLoopPost.h"

#include <algorithm>
#include <deque>

namespace platform::gui {

namespace {

struct Held {
    const void* owner = nullptr; // set for ticks
    uint32_t id = 0;
    std::function<void()> fn;
};

struct Gate {
    int depth = 0;
    bool releasePosted = false;
    std::deque<Held> held;
};

Gate& gate()
{
    static Gate instance;
    return instance;
}

void Release()
{
    Gate& g = gate();
    g.releasePosted = false;
    // A held call may open a box again: what is left then waits for it.
    while (g.depth == 0 && !g.held.empty()) {
        Held next = std::move(g.held.front());
        g.held.pop_front();
        next.fn();
    }
}

} // namespace

ModalGate::Scope::Scope()
{
    ++gate().depth;
}

ModalGate::Scope::~Scope()
{
    Gate& g = gate();
    if (--g.depth > 0 || g.held.empty() || g.releasePosted)
        return;
    // From the event loop: the handler that opened the box is still on the
    // stack here.
    g.releasePosted = PostToEventLoop(&Release);
}

bool ModalGate::Closed()
{
    return gate().depth > 0;
}

void ModalGate::RunOrHold(std::function<void()> fn)
{
    RunOrHoldTick(nullptr, 0, std::move(fn));
}

void ModalGate::RunOrHoldTick(const void* owner, uint32_t id, std::function<void()> fn)
{
    Gate& g = gate();
    if (g.depth == 0 && g.held.empty()) {
        fn();
        return;
    }
    if (owner &&
        std::any_of(g.held.begin(), g.held.end(), [&](const Held& h) { return h.owner == owner && h.id == id; }))
        return;
    // Behind what is held already, so that the order stays.
    g.held.push_back({owner, id, std::move(fn)});
    if (g.depth == 0 && !g.releasePosted)
        g.releasePosted = PostToEventLoop(&Release);
}

void ModalGate::Forget(const void* owner)
{
    std::erase_if(gate().held, [owner](const Held& h) { return h.owner == owner; });
}

} // namespace platform::gui
