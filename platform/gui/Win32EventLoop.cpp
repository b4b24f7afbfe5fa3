// The event loop on Windows: the thread's message loop, a message-only
// window that runs calls posted to the loop (also inside the nested loops
// of message boxes and menus, which dispatch window messages), the screens'
// scale from the system's DPI, and links opened by the shell.
#include "platform/gui/EventLoopPost.h"
#include "platform/gui/HostWindow.h"
#include "platform/gui/Win32Loop.h"

#include <windows.h>

#include <shellapi.h>

#include <atomic>

namespace platform::gui {
namespace {

constexpr const char* kLoopWindowClass = "QzEventLoop";
constexpr UINT kRunFunction = WM_APP + 1;
constexpr int kStandardDpi = 96;

std::atomic<DWORD> gLoopThread{0};
HWND gLoopWindow = nullptr;

LRESULT CALLBACK loopWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kRunFunction) {
        reinterpret_cast<void (*)()>(lParam)();
        return 0;
    }
    if (message == kRunPostedCall) {
        runPostedCall(lParam);
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

HWND loopWindow()
{
    return gLoopWindow;
}

bool PostToEventLoop(void (*fn)())
{
    return gLoopWindow && ::PostMessageA(gLoopWindow, kRunFunction, 0, reinterpret_cast<LPARAM>(fn));
}

struct EventLoop::Impl {
    int exitCode = 0;
};

EventLoop::EventLoop(int&, char**) : m_impl(std::make_unique<Impl>())
{
    // Device pixels, not the system's stretched picture of a 96-dpi window:
    // at 192 dpi the 2x skins are drawn.
    ::SetProcessDPIAware();
    gLoopThread = ::GetCurrentThreadId();
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = loopWindowProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kLoopWindowClass;
    ::RegisterClassA(&windowClass);
    gLoopWindow = ::CreateWindowExA(0, kLoopWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
}

EventLoop::~EventLoop()
{
    if (gLoopWindow)
        ::DestroyWindow(gLoopWindow);
    gLoopWindow = nullptr;
    gLoopThread = 0;
}

int EventLoop::Run()
{
    MSG message;
    int result;
    while ((result = ::GetMessageA(&message, nullptr, 0, 0)) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageA(&message);
    }
    return result == 0 ? static_cast<int>(message.wParam) : 1;
}

void EventLoop::Quit(int code)
{
    if (const DWORD thread = gLoopThread.load())
        ::PostThreadMessageA(thread, WM_QUIT, static_cast<WPARAM>(code), 0);
}

int EventLoop::LargestScreenScale()
{
    HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSX) : kStandardDpi;
    if (screen)
        ::ReleaseDC(nullptr, screen);
    return dpi >= 2 * kStandardDpi - kStandardDpi / 4 ? 2 : 1;
}

bool OpenUrl(const std::string& url)
{
    const auto result =
        reinterpret_cast<INT_PTR>(::ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    return result > 32;
}

} // namespace platform::gui
