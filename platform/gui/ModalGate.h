#pragma once
// Keeps program logic out of the nested event loops of message boxes, menus
// and file dialogs. While one is open, what the window thread would run for
// the program (timer ticks, posted calls such as device changes and pedal
// results, close requests) is held; once the last one has returned and the
// handler that opened it has unwound, the held work runs from the event
// loop in the order it arrived. Repeated ticks of one timer merge into one.
// Painting goes on meanwhile: it runs no program logic.
//
// Window thread only.
#include <cstdint>
#include <functional>

namespace platform::gui {

class ModalGate {
public:
    // Lives while a box, menu or dialog is open.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    // A box, menu or dialog is open.
    static bool Closed();
    // Runs `fn` now, or holds it while the gate is closed.
    static void RunOrHold(std::function<void()> fn);
    // The same for the tick of a repeating source (a timer of `owner`): while
    // held, a second tick of the same owner and id is dropped.
    static void RunOrHoldTick(const void* owner, uint32_t id, std::function<void()> fn);
    // Drops what `owner` had held (it is going away).
    static void Forget(const void* owner);
};

} // namespace platform::gui
