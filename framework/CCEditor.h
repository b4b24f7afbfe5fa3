#pragma once
#include "toolkit/CCPageManager.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace platform::gui {
class HostWindow;
}

namespace framework {

class CAudioEffect;

// The editor: the page manager of the program's window. It lives in the
// host window as a surface that presents its back buffer and feeds it input,
// runs the refresh and poll timers, turns the editor's command ids into
// actions and lets the program create its content when it opens.
//
// Neither timer wakes an idle program: the refresh timer runs from the
// first redraw until a tick finds the page clean (nothing left to present,
// no fade running), and the poll timer runs from a wake until a poll finds
// that the program has nothing to take up (pollHasWork).
class CCEditor : public toolkit::CCPageManager {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 440;
    static constexpr uint32_t kRefreshTimer = 8192; // every 20 ms while the page changes
    static constexpr uint32_t kRefreshMs = 20;
    static constexpr uint32_t kPollTimer = 4099; // the program's poll, while it has work
    static constexpr uint32_t kPollMs = 500;

    // Command ids (values above 0 of message 514).
    static constexpr int32_t kFirstCommand = 133;
    static constexpr int32_t kLastCommand = 146;
    static constexpr int32_t kCloseCommand = 141;
    static constexpr int32_t kForwardBelow = 127; // lower ids go to the listener

    explicit CCEditor(CAudioEffect& effect, uint32_t pollMs = kPollMs);
    ~CCEditor() override;

    // Opens the editor in its host: the surface, the content, the refresh
    // timer. Always true.
    bool open(platform::gui::HostWindow& parent);
    void close();
    bool isOpen() const { return m_openCount > 0 && m_host; }

    // Creates the program's objects; the base makes none.
    virtual void createContent() {}
    // Device nodes changed (a device came, went or re-enumerated).
    virtual void deviceNodesChanged() {}
    // From now on every change of the device nodes is announced through
    // deviceNodesChanged (not called when changes cannot be watched).
    virtual void deviceChangesAnnounced() {}

    bool Dispatch(toolkit::CCMsg& msg) override;
    bool HandleManagerMessage(toolkit::CCMsg& msg) override;
    void Present(const toolkit::CCRect& rect) override;

    // Window thread: the poll timer runs from now on (unless it does
    // already) until a poll finds no work.
    void wakePoll();
    // Wakes the poll when pollHasWork() says so: after window-thread work
    // that came by other ways than a window message (a posted result).
    void resumePollIfWork();
    // The same as wakePoll from any thread: the wake is posted to the window thread.
    // Threads that outlive the window may keep it; once the editor has
    // closed it does nothing.
    std::function<void()> pollWaker() const;

    CAudioEffect& effect() const { return m_effect; }
    platform::gui::HostWindow* host() const { return m_host; }
    static int instanceCount();

    // While busy (the program waits for another program) input is ignored,
    // the poll waits and a close is carried out once the editor is free.
    bool busy() const { return m_busy; }
    // True when the close was put off until the editor is free and the
    // program's work allows it (closeMustWait).
    bool deferCloseWhileBusy();

    uint16_t openCount() const { return m_openCount; }
    bool wheelEnabled() const { return m_wheelEnabled; }

protected:
    // An editor command (ids 133 to 146 but 141) with a value above 0.
    virtual bool onCommand(const toolkit::CCMsg& /*msg*/) { return false; }
    // The poll timer ticked.
    virtual void onPoll() {}
    // Whether the program has something for the poll to take up or wait
    // for; once a poll finds none, the timer stops until the next wake.
    // Work that arrives from another thread wakes the poll (pollWaker);
    // after each window message the editor asks again by itself.
    virtual bool pollHasWork() const { return true; }
    // Work that must not be cut short runs (a firmware write): a close asked
    // for meanwhile is carried out at the first poll after it ended.
    virtual bool closeMustWait() const { return false; }
    uint32_t pollMs() const { return m_pollMs; }
    // Off again: a close asked for meanwhile is posted.
    void setBusy(bool on);
    // Deletes the page tree under the page lock (it is recursive), the modal
    // panel first forgotten: a derived editor calls it first in its
    // destructor, so that its pages go while what they use still exists.
    void deletePageTree();

    bool m_wheelEnabled = false;
    bool m_creatingContent = false;

private:
    // What a waker on another thread reaches: the open editor and its host.
    struct WakeLink;
    void armRefresh();
    void refreshTick();
    void stopTimers();

    CAudioEffect& m_effect;
    platform::gui::HostWindow* m_host = nullptr;
    toolkit::CCWindowServices* m_surface = nullptr;
    uint16_t m_openCount = 0;
    bool m_busy = false;
    bool m_closeDeferred = false;
    uint32_t m_pollMs;
    std::thread::id m_windowThread;
    bool m_refreshRunning = false;
    bool m_pollRunning = false;
    std::shared_ptr<WakeLink> m_wakeLink;
};

} // namespace framework
