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
        : m_socketPath(std::move(socketPath)), m_onChange(std::move(onChange))
    {
        m_stopFd = ::eventfd(0, EFD_CLOEXEC);
        m_thread = std::thread([this] { run(); });
    }

    ~SimHotplug() override
    {
        std::uint64_t one = 1;
        ssize_t ignored = ::write(m_stopFd, &one, sizeof one);
        (void)ignored;
        m_thread.join();
        ::close(m_stopFd);
    }

private:
    // Keeps a subscription open; when the simulator goes away (and comes
    // back) that is itself a change of the device nodes.
    void run()
    {
        bool wasConnected = false;
        for (;;) {
            int fd = connectUnix(m_socketPath);
            Message reply;
            if (fd >= 0 && sendMessage(fd, OpSubscribe, nullptr, 0) &&
                recvMessage(fd, reply, 1000, m_stopFd) == RecvResult::Ok && reply.code == Ok) {
                if (wasConnected)
                    m_onChange();
                wasConnected = true;
                for (;;) {
                    RecvResult r = recvMessage(fd, reply, -1, m_stopFd);
                    if (r == RecvResult::Cancelled) {
                        ::close(fd);
                        return;
                    }
                    if (r != RecvResult::Ok)
                        break;
                    if (reply.code == Changed)
                        m_onChange();
                }
                m_onChange(); // the simulator went away with its device
            }
            if (fd >= 0)
                ::close(fd);
            // Retry the connection a few times a second until stopped.
            Message ignored;
            if (recvMessage(m_stopFd, ignored, 250, m_stopFd) == RecvResult::Cancelled)
                return;
        }
    }

    std::string m_socketPath;
    HotplugCallback m_onChange;
    int m_stopFd = -1;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<HotplugNotifier> startSimHotplug(const std::string& socketPath, HotplugCallback onChange)
{
    return std::make_unique<SimHotplug>(socketPath, std::move(onChange));
}

} // namespace platform
