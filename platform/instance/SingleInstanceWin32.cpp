// One interactive instance per user on Windows. A named mutex holds the
// name (the system frees it with its holder); the holder keeps a
// message-only window of a class named after it, and a later start finds
// that window, lets it take the foreground and hands its text over in a
// WM_COPYDATA message, whose answer says whether it was taken.
#include "platform/instance/SingleInstance.h"

#include "base/Trace.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

struct SingleInstance::Native {
    HANDLE nameHeld = nullptr;
    std::string windowClass;
    std::mutex mutex;
    std::condition_variable started;
    bool ready = false;
    HWND window = nullptr;
};

namespace {

// What a WM_COPYDATA of a raise request carries in its dwData.
constexpr ULONG_PTR kRaiseRequest = 0x515A5249; // "QZRI"
// How long a later start waits for the running instance to answer.
constexpr int kAnswerWaitMs = 2000;

std::string classFor(const std::string& name)
{
    return "qz-instance-" + name;
}

LRESULT CALLBACK listenerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        auto* onRaise = reinterpret_cast<SingleInstance::RaiseRequest*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        if (!data || data->dwData != kRaiseRequest || data->cbData > SingleInstance::kMaxHandOver || !onRaise)
            return FALSE;
        if (*onRaise)
            (*onRaise)(std::string(static_cast<const char*>(data->lpData), data->cbData));
        return TRUE;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

// Finds the running instance's window (it may be a moment late: the name is
// taken before the window exists) and hands the text over.
bool askRunningInstance(const std::string& windowClass, const std::string& handOver)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
    HWND window = nullptr;
    while (!(window = ::FindWindowExA(HWND_MESSAGE, nullptr, windowClass.c_str(), nullptr))) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        ::Sleep(20);
    }
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    ::AllowSetForegroundWindow(owner); // it may come to the front on our behalf
    COPYDATASTRUCT data{};
    data.dwData = kRaiseRequest;
    data.cbData = static_cast<DWORD>(handOver.size());
    data.lpData = const_cast<char*>(handOver.data());
    DWORD_PTR answer = FALSE;
    return ::SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG,
                                 kAnswerWaitMs, &answer) != 0 &&
           answer == TRUE;
}

} // namespace

SingleInstance::Claim SingleInstance::claim(const std::string& name, RaiseRequest onRaise,
                                            std::unique_ptr<SingleInstance>& instance, WhenTaken whenTaken,
                                            const std::string& handOver)
{
    if (handOver.size() > kMaxHandOver)
        return Claim::Failed;
    const std::string windowClass = classFor(name);
    HANDLE held = ::CreateMutexA(nullptr, FALSE, ("Local\\" + windowClass).c_str());
    if (!held) {
        base::trace("Single instance: cannot create the name: Windows error %lu\n", ::GetLastError());
        return Claim::Failed;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(held);
        if (whenTaken == WhenTaken::LeaveAlone)
            return Claim::OtherRunning;
        return askRunningInstance(windowClass, handOver) ? Claim::OtherRaised : Claim::Failed;
    }
    auto native = std::make_unique<Native>();
    native->nameHeld = held;
    native->windowClass = windowClass;
    instance.reset(new SingleInstance(std::move(native), std::move(onRaise)));
    return Claim::Owner;
}

SingleInstance::SingleInstance(std::unique_ptr<Native> native, RaiseRequest onRaise)
    : m_native(std::move(native)), m_onRaise(std::move(onRaise))
{
    m_listener = std::thread(&SingleInstance::listen, this);
    std::unique_lock lock(m_native->mutex);
    m_native->started.wait(lock, [this] { return m_native->ready; });
}

SingleInstance::~SingleInstance()
{
    if (m_native->window)
        ::PostMessageA(m_native->window, WM_QUIT, 0, 0);
    if (m_listener.joinable())
        m_listener.join();
    ::CloseHandle(m_native->nameHeld);
}

void SingleInstance::listen()
{
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = listenerProc;
    windowClass.hInstance = ::GetModuleHandleA(nullptr);
    windowClass.lpszClassName = m_native->windowClass.c_str();
    ::RegisterClassA(&windowClass);
    HWND window = ::CreateWindowExA(0, windowClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    windowClass.hInstance, nullptr);
    if (window)
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&m_onRaise));
    {
        std::lock_guard lock(m_native->mutex);
        m_native->window = window;
        m_native->ready = true;
    }
    m_native->started.notify_all();
    if (!window)
        return; // the name is still held; only a later start cannot reach us
    MSG message;
    while (::GetMessageA(&message, nullptr, 0, 0) > 0)
        ::DispatchMessageA(&message);
    ::DestroyWindow(window);
    ::UnregisterClassA(windowClass.lpszClassName, windowClass.hInstance);
}

} // namespace platform
