// Real devices: a libudev monitor on the hidraw subsystem.
#include "base/WorkerThread.h"
#include "platform/hid/LibudevLock.h"
#include "platform/hotplug/HotplugNotifier.h"

#include <cstring>
#include <libudev.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {
namespace {

// The kernel announces a removal before the device's sysfs directory goes,
// and the receiver looks at sysfs to see what is there: a removal is passed
// on once the directory is gone, looking this often and at most this long.
constexpr int kRemovalLookMs = 2;
constexpr int kRemovalSettleMs = 500;
constexpr std::chrono::milliseconds kStopBound{1000};

// Everything the monitor thread touches; it outlives the notifier when the
// thread has to be left behind.
struct MonitorState {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    int stopFd = -1;
    HotplugCallback onChange;

    ~MonitorState()
    {
        std::lock_guard lock(libudevLock());
        if (monitor)
            udev_monitor_unref(monitor);
        if (context)
            udev_unref(context);
        if (stopFd >= 0)
            ::close(stopFd);
    }

    // Waits for `syspath` to leave sysfs; false when asked to stop meanwhile.
    bool waitUntilGone(const std::string& syspath) const
    {
        for (int waited = 0; waited < kRemovalSettleMs; waited += kRemovalLookMs) {
            if (::access(syspath.c_str(), F_OK) != 0)
                return true;
            pollfd stop{stopFd, POLLIN, 0};
            if (::poll(&stop, 1, kRemovalLookMs) > 0)
                return false;
        }
        return true;
    }

    void run() const
    {
        const int monitorFd = udev_monitor_get_fd(monitor);
        for (;;) {
            pollfd fds[2] = {{monitorFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents & POLLIN)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            bool removal = false;
            std::string path;
            {
                std::lock_guard lock(libudevLock());
                udev_device* dev = udev_monitor_receive_device(monitor);
                if (!dev)
                    continue;
                const char* action = udev_device_get_action(dev);
                const char* syspath = udev_device_get_syspath(dev);
                removal = action && std::strcmp(action, "remove") == 0 && syspath;
                path = removal ? syspath : "";
                udev_device_unref(dev);
            }
            if (removal && !waitUntilGone(path))
                return;
            onChange();
        }
    }
};

class UdevHotplug final : public HotplugNotifier {
public:
    explicit UdevHotplug(std::shared_ptr<MonitorState> state)
        : m_stopFd(state->stopFd), m_thread("udev hotplug", [state] { state->run(); })
    {}

    ~UdevHotplug() override
    {
        std::uint64_t one = 1;
        ssize_t ignored = ::write(m_stopFd, &one, sizeof one);
        (void)ignored;
        m_thread.stop(kStopBound);
    }

private:
    int m_stopFd;
    base::WorkerThread m_thread;
};

} // namespace

std::unique_ptr<HotplugNotifier> startNativeHotplug(HotplugCallback onChange)
{
    auto state = std::make_shared<MonitorState>();
    state->onChange = std::move(onChange);
    std::unique_lock lock(libudevLock());
    state->context = udev_new();
    if (!state->context)
        return nullptr;
    state->monitor = udev_monitor_new_from_netlink(state->context, "udev");
    if (!state->monitor || udev_monitor_filter_add_match_subsystem_devtype(state->monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(state->monitor) < 0)
        return nullptr;
    lock.unlock();
    state->stopFd = ::eventfd(0, EFD_CLOEXEC);
    if (state->stopFd < 0)
        return nullptr;
    return std::make_unique<UdevHotplug>(std::move(state));
}

} // namespace platform
