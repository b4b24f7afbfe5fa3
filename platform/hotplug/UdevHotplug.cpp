// Real devices: a libudev monitor on the hidraw subsystem.
#include "platform/hotplug/HotplugNotifier.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

class UdevHotplug final : public HotplugNotifier {
public:
    UdevHotplug(udev* context, udev_monitor* monitor, HotplugCallback onChange)
        : m_udev(context), m_monitor(monitor), m_onChange(std::move(onChange))
    {
        m_stopFd = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }

    ~UdevHotplug() override
    {
        std::uint64_t one = 1;
        ssize_t ignored = ::write(m_stopFd, &one, sizeof one);
        (void)ignored;
        m_thread.join();
        ::close(m_stopFd);
        udev_monitor_unref(m_monitor);
        udev_unref(m_udev);
    }

private:
    void run()
    {
        int monitorFd = udev_monitor_get_fd(m_monitor);
        for (;;) {
            pollfd fds[2] = {{monitorFd, POLLIN, 0}, {m_stopFd, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents & POLLIN)
                return;
            if (fds[0].revents & POLLIN) {
                if (udev_device* dev = udev_monitor_receive_device(m_monitor)) {
                    udev_device_unref(dev);
                    m_onChange();
                }
            }
        }
    }

    udev* m_udev;
    udev_monitor* m_monitor;
    HotplugCallback m_onChange;
    int m_stopFd = -1;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<HotplugNotifier> startUdevHotplug(HotplugCallback onChange)
{
    udev* context = udev_new();
    if (!context)
        return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor || udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor)
            udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<UdevHotplug>(context, monitor, std::move(onChange));
}

} // namespace platform
