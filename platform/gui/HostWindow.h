#pragma once
// The program's top-level window as the framework sees it: a frameless,
// fixed-size window whose content is one surface (the editor's page
// manager), optionally shaped by the page's magenta pixels. No Qt here: the
// framework and the programs include this header, the Qt side lives in
// HostWindow.cpp.
#include "toolkit/CCGeometry.h"

#include <functional>
#include <memory>
#include <string>

namespace toolkit {
class CCPageManager;
class CCWindowServices;
} // namespace toolkit

namespace platform::gui {

class SurfaceWindow;

// The primary screen: its whole area and the part windows may use (without
// panels and docks), in screen coordinates.
struct HostScreen {
    toolkit::CCRect screen;
    toolkit::CCRect available;
};

// What the window tells its owner, on the window thread.
class HostWindowClient {
public:
    virtual ~HostWindowClient() = default;
    // The user or the window system asked the window to close.
    virtual void OnCloseRequest() = 0;
};

struct HostWindowSetup {
    std::string title;
    std::string className; // the window's identity (object name and X11 role)
    int width = 640;
    int height = 440;
};

class HostWindow {
public:
    // The key colour: pixels of exactly this colour are not part of the window.
    static constexpr uint32_t kColourKey = 0xFFFF00FFu; // premultiplied ARGB, opaque magenta

    static std::unique_ptr<HostWindow> Create(const HostWindowSetup& setup, HostWindowClient& client);
    virtual ~HostWindow() = default;

    // Position and size of the window on the screen.
    virtual toolkit::CCRect Frame() const = 0;
    virtual void MoveTo(int x, int y) = 0;
    virtual HostScreen PrimaryScreen() const = 0;

    // The editor's surface: a child covering the whole window that presents
    // the manager's back buffer and feeds it input. It becomes the manager's
    // window and back buffer until CloseSurface.
    virtual toolkit::CCWindowServices* OpenSurface(toolkit::CCPageManager& manager) = 0;
    virtual void CloseSurface() = 0;
    // The surface itself, for tests and snapshots (none while closed).
    virtual SurfaceWindow* Surface() const = 0;

    // Makes magenta pixels of the page transparent (the window's shape
    // follows them from now on, as the page changes).
    virtual void SetColourKey(bool on) = 0;
    virtual void Show() = 0;
    // In front of the other windows and active; restored when minimised.
    virtual void Raise() = 0;
    virtual bool IsShown() const = 0;
    // Asks for a close later, from the event loop (as if the user asked).
    virtual void PostClose() = 0;
    // Runs `fn` on the window thread, later; callable from any thread.
    // Dropped when the window is gone by then.
    virtual void Post(std::function<void()> fn) = 0;
    // Each function given is called once, right after the window has painted
    // for the first time; one given after that runs from the event loop.
    virtual void WhenFirstPainted(std::function<void()> fn) = 0;
    // The interval of a window timer that is running, or 0 when none runs.
    virtual uint32_t RunningTimer(uint32_t id) const = 0;
    // How many times the window was raised on activation.
    virtual int Raises() const = 0;
    // The page as shown: the back buffer with keyed pixels transparent, as a
    // PNG file at device resolution. False when it cannot be written.
    virtual bool SaveSnapshot(const std::string& path) const = 0;
};

// Opens a link with the desktop's handler; false when none took it.
bool OpenUrl(const std::string& url);

// The application's event loop (one per process; construct it first).
// While the program builds its window, a thread of the loop's own reads the
// system's font configuration and font list; the loop joins it when it goes.
// SIGTERM and SIGINT end a running loop as a closed window does.
class EventLoop {
public:
    EventLoop(int& argc, char** argv);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs until Quit; answers its code.
    int Run();
    static void Quit(int code);
    // The largest device scale of the screens now attached (1 or 2).
    static int LargestScreenScale();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::gui
