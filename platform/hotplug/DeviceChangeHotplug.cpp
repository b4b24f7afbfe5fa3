// HID interfaces arriving and leaving on Windows: a message-only window on
// the notifier's own thread, registered for HID device-interface
// notifications, turns WM_DEVICECHANGE into the callback.
#include "platform/hotplug/HotplugNotifier.h"

#include <windows.h>

#include <dbt.h>
// The HID header declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Every notifier uses this class name. A second RegisterClassA fails, but the class it needs is
// already there.
constexpr const char* kWindowClass = "QzDeviceChangeWatcher";

class DeviceChangeHotplug final : public HotplugNotifier {
public:
    // Waits until the thread has its message queue and has published its id. This way the
    // destructor's PostThreadMessageA always reaches a queue; otherwise WM_QUIT could be lost and
    // join would hang.
    explicit DeviceChangeHotplug(HotplugCallback onChange) : m_onChange(std::move(onChange))
    {
        m_thread = std::thread([this] { run(); });
        std::unique_lock lock(m_mutex);
        m_started.wait(lock, [this] { return m_threadId != 0; });
    }

    ~DeviceChangeHotplug() override
    {
        ::PostThreadMessageA(m_threadId, WM_QUIT, 0, 0);
        m_thread.join();
    }

    bool watching() const { return m_watching; }

private:
    // Arrival, complete removal and node changes all call the callback, and any other message goes
    // to DefWindowProcA. `self` is null until run stores it in GWLP_USERDATA.
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_DEVICECHANGE &&
            (wParam == DBT_DEVICEARRIVAL || wParam == DBT_DEVICEREMOVECOMPLETE || wParam == DBT_DEVNODES_CHANGED)) {
            auto* self = reinterpret_cast<DeviceChangeHotplug*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
            if (self)
                self->m_onChange();
            return TRUE;
        }
        return ::DefWindowProcA(window, message, wParam, lParam);
    }

    void run()
    {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        ::RegisterClassA(&windowClass); // fails harmlessly when a second notifier registered it already
        // The queue exists once the thread has called a message function.
        MSG message;
        ::PeekMessageA(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        // The window is message-only (HWND_MESSAGE) and never shown; it exists to receive the
        // device notifications registered below.
        HWND window = ::CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        windowClass.hInstance, nullptr);
        HDEVNOTIFY registration = nullptr;
        if (window) {
            ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            DEV_BROADCAST_DEVICEINTERFACE_A filter{};
            filter.dbcc_size = sizeof filter;
            filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
            ::HidD_GetHidGuid(&filter.dbcc_classguid);
            registration = ::RegisterDeviceNotificationA(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
            // m_watching is written before the thread id is published under the lock, so the
            // constructor sees it once its wait ends.
            m_watching = registration != nullptr;
        }
        {
            std::lock_guard lock(m_mutex);
            // The id is published even when the window or the registration failed, so the
            // constructor never waits forever.
            m_threadId = ::GetCurrentThreadId();
        }
        m_started.notify_all();
        // GetMessageA returns 0 on WM_QUIT and -1 on error; either ends the loop. Cleanup then
        // runs on this thread, which owns the window.
        while (::GetMessageA(&message, nullptr, 0, 0) > 0) {
            ::TranslateMessage(&message);
            ::DispatchMessageA(&message);
        }
        if (registration)
            ::UnregisterDeviceNotification(registration);
        if (window)
            ::DestroyWindow(window);
    }

    HotplugCallback m_onChange;
    std::mutex m_mutex;
    std::condition_variable m_started;
    DWORD m_threadId = 0;
    bool m_watching = false;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<HotplugNotifier> startNativeHotplug(HotplugCallback onChange)
{
    auto notifier = std::make_unique<DeviceChangeHotplug>(std::move(onChange));
    // A notifier that failed to register is destroyed here, and its destructor stops the thread.
    if (!notifier->watching())
        return nullptr;
    return notifier;
}

} // namespace platform
