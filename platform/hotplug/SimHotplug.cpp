// The pedal simulator's plug, unplug and re-enumeration events.
#include "platform/hid/SimWire.h"
#include "platform/hotplug/HotplugNotifier.h"

#include <thread>

namespace platform {
namespace {

using namespace simwire;

class SimHotplug final : public HotplugNotifier {
public:
    SimHotplug(std::string socketPath, HotplugCallback onChange)
        : m_socketPath(std::move(socketPath)), m_onChange(std::move(onChange))
    {
        m_thread = std::thread([this] { run(); });
    }

    ~SimHotplug() override
    {
        m_stop.signal();
        m_thread.join();
    }

private:
    // Keeps a subscription open; when the simulator goes away (and comes
    // back) that is itself a change of the device nodes.
    void run()
    {
        bool wasConnected = false;
        for (;;) {
            int error = 0;
            auto connection = Connection::open(m_socketPath, error);
            Message reply;
            if (connection && connection->send(OpSubscribe, nullptr, 0) &&
                connection->receive(reply, 1000, &m_stop) == RecvResult::Ok && reply.code == Ok) {
                if (wasConnected)
                    m_onChange();
                wasConnected = true;
                for (;;) {
                    RecvResult r = connection->receive(reply, -1, &m_stop);
                    if (r == RecvResult::Cancelled)
                        return;
                    if (r != RecvResult::Ok)
                        break;
                    if (reply.code == Changed)
                        m_onChange();
                }
                m_onChange(); // the simulator went away with its device
            }
            connection.reset();
            // Retry the connection a few times a second until stopped.
            if (m_stop.waitFor(250))
                return;
        }
    }

    std::string m_socketPath;
    HotplugCallback m_onChange;
    Canceller m_stop;
    std::thread m_thread;
};

} // namespace

std::unique_ptr<HotplugNotifier> startSimHotplug(const std::string& socketPath, HotplugCallback onChange)
{
    return std::make_unique<SimHotplug>(socketPath, std::move(onChange));
}

} // namespace platform
