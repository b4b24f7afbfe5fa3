// Real devices on Windows: HID device interfaces found through SetupAPI,
// opened for overlapped I/O, output reports written with a bounded wait,
// input reports fetched with HidD_GetInputReport or read from the interrupt
// pipe. The system's interface paths already carry "vid_xxxx&pid_xxxx".
#include "platform/hid/HidBus.h"

#include "platform/paths/Win32Errors.h"

#include <windows.h>

// The HID header declares its functions without C linkage.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {
namespace {

// Owns one Win32 handle and closes it on destruction; copying is deleted so no handle is ever
// closed twice.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : m_h(h) {}
    ~Handle()
    {
        if (valid())
            ::CloseHandle(m_h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    // Both values count as invalid because CreateFileA reports failure with INVALID_HANDLE_VALUE
    // while CreateEventA reports it with null.
    bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
    HANDLE get() const { return m_h; }

private:
    HANDLE m_h;
};

class SetupApiDevice final : public HidDevice {
public:
    // Takes ownership of a handle opened with FILE_FLAG_OVERLAPPED. Both events are manual-reset
    // and start unsignalled; m_done is the completion event of every transfer in turn, and
    // m_cancel is the one cancel() sets.
    explicit SetupApiDevice(HANDLE device)
        : m_device(device), m_done(::CreateEventA(nullptr, TRUE, FALSE, nullptr)),
          m_cancel(::CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {}

    // The reset of m_cancel drops any cancel() made before this call, so only a cancel made during
    // the wait ends it; m_done is reset so an earlier transfer's completion is not taken for this
    // one.
    HidWriteResult writeReport(const HidReport& report, int timeoutMs) override
    {
        ::ResetEvent(m_cancel.get());
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_done.get();
        ::ResetEvent(m_done.get());
        DWORD written = 0;
        // Any failure other than ERROR_IO_PENDING means nothing was queued, so there is nothing to
        // wait out; otherwise finish() waits for the transfer.
        if (!::WriteFile(m_device.get(), report.data(), static_cast<DWORD>(report.size()), &written, &overlapped) &&
            ::GetLastError() != ERROR_IO_PENDING)
            return HidWriteResult::Failed;
        switch (finish(overlapped, timeoutMs, written)) {
        case Outcome::Done:
            // A short write counts as a failure.
            return written == report.size() ? HidWriteResult::Ok : HidWriteResult::Failed;
        case Outcome::TimedOut:
            return HidWriteResult::TimedOut;
        case Outcome::Failed:
            break;
        }
        return HidWriteResult::Failed;
    }

    // A synchronous request, so maxWaitMs is not used; the zero fill leaves report ID 0 in the
    // first byte, which names the report to fetch.
    bool getInputReport(HidReport& report, int /*maxWaitMs*/) override
    {
        report.fill(0);
        return ::HidD_GetInputReport(m_device.get(), report.data(), static_cast<ULONG>(report.size())) != FALSE;
    }

    HidReadResult readReport(HidReport& report, int timeoutMs) override
    {
        ::ResetEvent(m_cancel.get());
        OVERLAPPED overlapped{};
        overlapped.hEvent = m_done.get();
        ::ResetEvent(m_done.get());
        DWORD read = 0;
        if (!::ReadFile(m_device.get(), report.data(), static_cast<DWORD>(report.size()), &read, &overlapped) &&
            ::GetLastError() != ERROR_IO_PENDING)
            return HidReadResult::Failed;
        switch (finish(overlapped, timeoutMs, read)) {
        case Outcome::Done:
            // Only a read that fills the whole buffer succeeds; any other byte count is reported
            // as Failed.
            return read == report.size() ? HidReadResult::Ok : HidReadResult::Failed;
        case Outcome::TimedOut:
            return HidReadResult::TimedOut;
        case Outcome::Failed:
            break;
        }
        return HidReadResult::Failed;
    }

    // The event wakes finish() on the waiting thread, and CancelIoEx aborts the transfer pending
    // there, which a plain CancelIo on this thread would not reach.
    void cancel() override
    {
        ::SetEvent(m_cancel.get());
        ::CancelIoEx(m_device.get(), nullptr);
    }

private:
    enum class Outcome { Done, TimedOut, Failed };

    // Waits for an overlapped transfer, the time-out or a cancel; a transfer
    // that did not finish is cancelled and waited out, so its buffer is
    // never written after we return.
    Outcome finish(OVERLAPPED& overlapped, int timeoutMs, DWORD& transferred)
    {
        // Index 0 is completion and index 1 is cancel; a negative time-out waits without limit.
        HANDLE events[2] = {m_done.get(), m_cancel.get()};
        const DWORD r =
            ::WaitForMultipleObjects(2, events, FALSE, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
        // Only the completion event arrives here with the transfer finished, and its result
        // decides Done or Failed; cancel (WAIT_OBJECT_0 + 1), time-out and a failed wait fall
        // through.
        if (r == WAIT_OBJECT_0)
            return ::GetOverlappedResult(m_device.get(), &overlapped, &transferred, FALSE) ? Outcome::Done
                                                                                           : Outcome::Failed;
        ::CancelIo(m_device.get());
        ::GetOverlappedResult(m_device.get(), &overlapped, &transferred, TRUE);
        // Cancel and a failed wait both give Failed, which writeReport and readReport pass on
        // unchanged.
        return r == WAIT_TIMEOUT ? Outcome::TimedOut : Outcome::Failed;
    }

    Handle m_device;
    Handle m_done;
    Handle m_cancel;
};

class SetupApiHidBus final : public HidBus {
public:
    // Lists the present HID interfaces; failing to get the set gives an empty list, and an
    // interface whose detail or attributes cannot be read is skipped.
    std::vector<HidDeviceInfo> enumerate() override
    {
        std::vector<HidDeviceInfo> devices;
        GUID hidGuid;
        ::HidD_GetHidGuid(&hidGuid);
        HDEVINFO set = ::SetupDiGetClassDevsA(&hidGuid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
        if (set == INVALID_HANDLE_VALUE)
            return devices;
        SP_DEVICE_INTERFACE_DATA entry{};
        entry.cbSize = sizeof entry;
        // The loop ends when SetupDiEnumDeviceInterfaces fails, as it does past the last index.
        for (DWORD index = 0; ::SetupDiEnumDeviceInterfaces(set, nullptr, &hidGuid, index, &entry); ++index) {
            // This first detail call only learns the size of the variable-length detail record.
            DWORD size = 0;
            ::SetupDiGetDeviceInterfaceDetailA(set, &entry, nullptr, 0, &size, nullptr);
            if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A))
                continue;
            std::vector<std::uint8_t> storage(size);
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
            // cbSize must be the fixed struct size, not the buffer size, or the second call is
            // refused.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (!::SetupDiGetDeviceInterfaceDetailA(set, &entry, detail, size, nullptr, nullptr))
                continue;
            HidDeviceInfo info;
            info.path = detail->DevicePath;
            // The identity without opening for I/O: no access rights needed.
            Handle probe(::CreateFileA(info.path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
            HIDD_ATTRIBUTES attributes{};
            attributes.Size = sizeof attributes;
            if (!probe.valid() || !::HidD_GetAttributes(probe.get(), &attributes))
                continue;
            info.vendorId = attributes.VendorID;
            info.productId = attributes.ProductID;
            devices.push_back(std::move(info));
        }
        ::SetupDiDestroyDeviceInfoList(set);
        return devices;
    }

    std::unique_ptr<HidDevice> open(const std::string& path, HidOpenError& error) override
    {
        // Read and write access with shared modes, so other programs may keep the device open too;
        // FILE_FLAG_OVERLAPPED is what SetupApiDevice's waits rely on.
        HANDLE device = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            // The Win32 code becomes an errno value plus the system's text for the caller.
            error = hidOpenError(errnoFromWin32(code), win32ErrorText(code));
            return nullptr;
        }
        error = {};
        return std::make_unique<SetupApiDevice>(device);
    }
};

} // namespace

std::shared_ptr<HidBus> makeNativeHidBus()
{
    // Each call builds a separate bus; the bus keeps no state between calls.
    return std::make_shared<SetupApiHidBus>();
}

} // namespace platform
