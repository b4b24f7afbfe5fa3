// Real devices through hidapi's hidraw backend.
#include "platform/hid/HidBus.h"
#include "platform/hid/LibudevLock.h"

#include <hidapi/hidapi.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// hidapi paths are device nodes ("/dev/hidraw3"). Upward we hand out
// "hidraw:/dev/hidraw3#vid_2368&pid_0003", so that a trace of the path says
// which device it is, and strip the decoration again when opening. The
// identity itself comes from hidapi's numbers.
constexpr const char* kPrefix = "hidraw:";

std::string nodeFromPath(const std::string& path)
{
    std::string node = path.rfind(kPrefix, 0) == 0 ? path.substr(std::strlen(kPrefix)) : path;
    if (auto hash = node.rfind('#'); hash != std::string::npos)
        node.resize(hash);
    return node;
}

// hidapi speaks in wide characters; its messages are ASCII.
std::string narrow(const wchar_t* text)
{
    std::string out;
    for (; text && *text; ++text)
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    return out;
}

class HidapiDevice final : public HidDevice {
public:
    explicit HidapiDevice(hid_device* handle) : m_handle(handle) {}
    ~HidapiDevice() override { hid_close(m_handle); }

    HidWriteResult writeReport(const HidReport& report, int /*timeoutMs*/) override
    {
        // hidraw writes go to the kernel's queue and return at once or fail;
        // there is no pending write left to cancel.
        if (m_cancelled.exchange(false))
            return HidWriteResult::TimedOut;
        return hid_write(m_handle, report.data(), report.size()) >= 0 ? HidWriteResult::Ok : HidWriteResult::Failed;
    }

    bool getInputReport(HidReport& report, int /*maxWaitMs*/) override
    {
        // GET_REPORT answers at once; the caller paces its polling.
        report.fill(0);
        return hid_get_input_report(m_handle, report.data(), report.size()) >= 0;
    }

    HidReadResult readReport(HidReport& report, int timeoutMs) override
    {
        // hidraw reads carry no report-ID byte for devices without numbered
        // reports; read into byte 1 onward.
        report.fill(0);
        int remaining = timeoutMs;
        while (true) {
            if (m_cancelled.exchange(false))
                return HidReadResult::Failed;
            int slice = remaining < 50 ? remaining : 50;
            int n = hid_read_timeout(m_handle, report.data() + 1, report.size() - 1, slice);
            if (n < 0)
                return HidReadResult::Failed;
            if (n > 0)
                return HidReadResult::Ok;
            remaining -= slice;
            if (remaining <= 0)
                return HidReadResult::TimedOut;
        }
    }

    void cancel() override { m_cancelled = true; }

private:
    hid_device* m_handle;
    std::atomic<bool> m_cancelled{false};
};

class HidapiBus final : public HidBus {
public:
    HidapiBus() { m_initialised = hid_init() == 0; }

    std::vector<HidDeviceInfo> enumerate() override
    {
        std::vector<HidDeviceInfo> devices;
        if (!m_initialised)
            return devices;
        std::lock_guard lock(libudevLock());
        hid_device_info* list = hid_enumerate(0, 0);
        for (hid_device_info* d = list; d; d = d->next) {
            if (!d->path)
                continue;
            devices.push_back({std::string(kPrefix) + d->path + "#" + hidIdentityText(d->vendor_id, d->product_id),
                               d->vendor_id, d->product_id});
        }
        hid_free_enumeration(list);
        return devices;
    }

    std::unique_ptr<HidDevice> open(const std::string& path, HidOpenError& error) override
    {
        if (!m_initialised) {
            error = hidOpenError(0, "hidapi could not be initialised");
            return nullptr;
        }
        std::lock_guard lock(libudevLock());
        const std::string node = nodeFromPath(path);
        errno = 0;
        hid_device* handle = hid_open_path(node.c_str());
        if (handle) {
            error = {};
            return std::make_unique<HidapiDevice>(handle);
        }
        // hidapi leaves open()'s errno in place and says in its own words
        // which step failed (the open, or the descriptor-size ioctl that
        // tells a hidraw node from another file).
        const int systemError = errno;
        const wchar_t* said = hid_error(nullptr);
        error = hidOpenError(systemError, node + ": " + narrow(said));
        return nullptr;
    }

private:
    bool m_initialised = false;
};

} // namespace

std::mutex& libudevLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<HidBus> makeNativeHidBus()
{
    static std::shared_ptr<HidBus> bus = std::make_shared<HidapiBus>();
    return bus;
}

} // namespace platform
