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
        : udev_(context), monitor_(monitor), onChange_(std::move(onChange))
    {
        stopFd_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }

    ~UdevHotplug() override
    {
        std::uint64_t one = 1;
        ssize_t ignored = ::write(stopFd_, &one, sizeof one);
        (void)ignored;
        thread_.join();
        ::close(stopFd_);
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }

private:
    void run()
    {
        int monitorFd = udev_monitor_get_fd(monitor_);
        for (;;) {
            pollfd fds[2] = {{monitorFd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents & POLLIN)
                return;
            if (fds[0].revents & POLLIN) {
                if (udev_device* dev = udev_monitor_receive_device(monitor_)) {
                    udev_device_unref(dev);
                    onChange_();
                }
            }
        }
    }

    udev* udev_;
    udev_monitor* monitor_;
    HotplugCallback onChange_;
    int stopFd_ = -1;
    std::thread thread_;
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
