#pragma once
// A measure of how long the window thread was kept from its events, for the
// stall benchmark. Switched on only by QZ_STALL_PROBE=1: otherwise every call
// is nothing and the program never wakes for it. While measuring, a 10 ms
// timer on the window thread records how late each tick came; at the end the
// largest lateness is printed to standard error as
// "window-thread stall: longest N ms".
namespace platform::gui {

class StallProbe {
public:
    // From the first paint on (the event loop must exist).
    static void Begin();
    // At the close request: stops measuring and prints the figure once.
    static void End();
};

} // namespace platform::gui
