// The pedal simulator's plug, unplug and re-enumeration events.
#include "platform/hid/SimWire.h"
#include "platform/hotplug/HotplugNotifier.h"

#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

using namespace simwire;

class SimHotplug final : public HotplugNotifier {
public:
    SimHotplug(std::string socketPath, HotplugCallback onChange)
        : socketPath_(std::move(socketPath)), onChange_(std::move(onChange))
    {
        stopFd_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }

    ~SimHotplug() override
    {
        std::uint64_t one = 1;
        ssize_t ignored = ::write(stopFd_, &one, sizeof one);
        (void)ignored;
        thread_.join();
        ::close(stopFd_);
    }

private:
    // Keeps a subscription open; when the simulator goes away (and comes
    // back) that is itself a change of the device nodes.
    void run()
    {
        bool wasConnected = false;
        for (;;) {
            int fd = connectUnix(socketPath_);
            Message reply;
            if (fd >= 0 && sendMessage(fd, OpSubscribe, nullptr, 0) &&
                recvMessage(fd, reply, 1000, stopFd_) == RecvResult::Ok && reply.code == Ok) {
                if (wasConnected)
                    onChange_();
                wasConnected = true;
                for (;;) {
                    RecvResult r = recvMessage(fd, reply, -1, stopFd_);
                    if (r == RecvResult::Cancelled) {
                        ::close(fd);
                        return;
                    }
                    if (r != RecvResult::Ok)
                        break;
                    if (reply.code == Changed)
                        onChange_();
                }
                onChange_(); // the simulator went away with its device
            }
            if (fd >= 0)
                ::close(fd);
            // Retry the connection a few times a second until stopped.
            Message ignored;
            if (recvMessage(stopFd_, ignored, 250, stopFd_) == RecvResult::Cancelled)
                return;
        }
    }

    std::string socketPath_;
    HotplugCallback onChange_;
    int stopFd_ = -1;
    std::thread thread_;
};

} // namespace

std::unique_ptr<HotplugNotifier> startSimHotplug(const std::string& socketPath, HotplugCallback onChange)
{
    return std::make_unique<SimHotplug>(socketPath, std::move(onChange));
}

} // namespace platform
