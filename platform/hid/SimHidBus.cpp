// The pedal simulator's client: HID devices served by `pedal-sim` over a Unix
// socket or loopback TCP. Paths look like "sim:/run/pedal.sock#vid_2368&pid_0003"
// or "sim:tcp:127.0.0.1:4711#vid_2368&pid_0003"; the identity numbers come
// from the simulator's enumeration.
#include "platform/hid/HidBus.h"
#include "platform/hid/SimWire.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

using namespace simwire;

// Extra time allowed for the simulator to answer beyond the wait it was
// asked to make.
constexpr int kAnswerSlackMs = 1000;

// Asks the simulator to open the interface with this identity (generation 0:
// the current incarnation); true when it agreed.
bool requestOpen(Connection& connection, std::uint32_t generation, std::uint16_t vendorId, std::uint16_t productId,
                 Message& reply)
{
    // The body is the u32 generation followed by the 4-byte identity; the answer is awaited at
    // most kAnswerSlackMs, and its body is left to the caller.
    std::vector<std::uint8_t> body;
    putU32(body, generation);
    putIdentity(body, vendorId, productId);
    return connection.send(OpOpen, body.data(), body.size()) &&
           connection.receive(reply, kAnswerSlackMs) == RecvResult::Ok && reply.code == Ok;
}

// Keeps the address, identity and generation so that a dropped connection can be replaced by one
// to the same device incarnation.
class SimDevice final : public HidDevice {
public:
    SimDevice(std::string socketPath, std::uint16_t vendorId, std::uint16_t productId,
              std::unique_ptr<Connection> connection, std::uint32_t generation)
        : m_socketPath(std::move(socketPath)), m_vendorId(vendorId), m_productId(productId),
          m_connection(std::move(connection)), m_generation(generation)
    {}

    HidWriteResult writeReport(const HidReport& report, int timeoutMs) override
    {
        Message reply;
        bool timedOut = false;
        // A time-out or cancel while waiting for the answer gives TimedOut; a send or reconnect
        // failure gives Failed.
        if (!exchange(OpWrite, report.data(), report.size(), timeoutMs, reply, &timedOut))
            return timedOut ? HidWriteResult::TimedOut : HidWriteResult::Failed;
        return reply.code == Ok ? HidWriteResult::Ok : HidWriteResult::Failed;
    }

    bool getInputReport(HidReport& report, int maxWaitMs) override
    {
        std::vector<std::uint8_t> body;
        // The simulator is asked to wait maxWaitMs, with a negative value sent as 0; the local
        // wait adds kAnswerSlackMs for its answer.
        putU32(body, static_cast<std::uint32_t>(maxWaitMs < 0 ? 0 : maxWaitMs));
        Message reply;
        if (!exchange(OpGetInput, body.data(), body.size(), maxWaitMs + kAnswerSlackMs, reply))
            return false;
        // The answer must carry exactly as many bytes as the buffer holds, otherwise nothing is
        // copied.
        if (reply.code != Ok || reply.body.size() != report.size())
            return false;
        std::memcpy(report.data(), reply.body.data(), report.size());
        return true;
    }

    HidReadResult readReport(HidReport& report, int timeoutMs) override
    {
        std::vector<std::uint8_t> body;
        putU32(body, static_cast<std::uint32_t>(timeoutMs < 0 ? 0 : timeoutMs));
        Message reply;
        // timedOut is not passed here, so a local time-out or cancel gives Failed; only the
        // simulator's own TimedOut status gives TimedOut.
        if (!exchange(OpRead, body.data(), body.size(), timeoutMs + kAnswerSlackMs, reply))
            return HidReadResult::Failed;
        if (reply.code == TimedOut)
            return HidReadResult::TimedOut;
        if (reply.code != Ok || reply.body.size() != report.size())
            return HidReadResult::Failed;
        std::memcpy(report.data(), reply.body.data(), report.size());
        return HidReadResult::Ok;
    }

    // Ends only a receive already in progress: exchange() clears the canceller on entry, so a
    // cancel between calls is lost. It takes no lock, so it can reach an exchange that holds one.
    void cancel() override { m_cancel.signal(); }

private:
    // One request and its answer. A cancelled or timed-out exchange leaves an
    // answer in flight, so the connection is dropped and the next exchange
    // reconnects to the same device incarnation (which fails if the device
    // has gone or re-enumerated meanwhile, as a stale handle would).
    bool exchange(std::uint8_t op, const void* body, std::size_t length, int timeoutMs, Message& reply,
                  bool* timedOut = nullptr)
    {
        // One exchange at a time keeps each answer paired with its request on the shared
        // connection.
        std::lock_guard lock(m_mutex);
        m_cancel.clear();
        // After a failed exchange there is no connection, and a new one is made here first.
        if (!m_connection && !reconnect())
            return false;
        // After a failed send the stream's position is unknown, so the connection is dropped.
        if (!m_connection->send(op, body, length)) {
            m_connection.reset();
            return false;
        }
        RecvResult r = m_connection->receive(reply, timeoutMs, &m_cancel);
        if (r != RecvResult::Ok) {
            if (timedOut)
                *timedOut = r == RecvResult::TimedOut || r == RecvResult::Cancelled;
            // The late answer would otherwise be read as the reply to the next request; dropping
            // the connection discards it, and clearing again removes the signal that ended this
            // wait.
            m_connection.reset();
            m_cancel.clear();
            return false;
        }
        return true;
    }

    // Opens a fresh connection and asks for the stored generation; on any failure m_connection
    // stays null and the next exchange tries again. The reason for the failure is not kept.
    bool reconnect()
    {
        int error = 0;
        auto connection = Connection::open(m_socketPath, error);
        if (!connection)
            return false;
        Message reply;
        if (!requestOpen(*connection, m_generation, m_vendorId, m_productId, reply))
            return false;
        m_connection = std::move(connection);
        return true;
    }

    std::mutex m_mutex;
    std::string m_socketPath;
    std::uint16_t m_vendorId, m_productId;
    std::unique_ptr<Connection> m_connection; // none after a failed exchange, until the next one
    // The generation the simulator returned on open; reconnects ask for it rather than for 0.
    std::uint32_t m_generation;
    Canceller m_cancel;
};

class SimHidBus final : public HidBus {
public:
    explicit SimHidBus(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

    // Each call uses a connection of its own, closed on return, and any failure yields an empty
    // list. The body is read in 4-byte identities: 8 bytes give two devices, and a remainder under
    // 4 bytes is ignored.
    std::vector<HidDeviceInfo> enumerate() override
    {
        std::vector<HidDeviceInfo> devices;
        int error = 0;
        auto connection = Connection::open(m_socketPath, error);
        if (!connection)
            return devices;
        Message reply;
        if (connection->send(OpEnumerate, nullptr, 0) && connection->receive(reply, kAnswerSlackMs) == RecvResult::Ok &&
            reply.code == Ok) {
            for (std::size_t at = 0; at + kIdentitySize <= reply.body.size(); at += kIdentitySize) {
                HidDeviceInfo info;
                getIdentity(reply.body.data() + at, info.vendorId, info.productId);
                info.path = pathFor(info.vendorId, info.productId);
                devices.push_back(std::move(info));
            }
        }
        return devices;
    }

    std::unique_ptr<HidDevice> open(const std::string& path, HidOpenError& error) override
    {
        // Our own paths end in the identity they were enumerated with.
        unsigned vendorId = 0, productId = 0;
        // For "sim:/run/pedal.sock#vid_2368&pid_0003", sscanf yields 0x2368 and 0x0003 and pathFor
        // rebuilds the same text; a path for another socket address, or one not in pathFor's exact
        // form, fails the comparison and gets ENOENT.
        auto hash = path.rfind('#');
        if (hash == std::string::npos ||
            std::sscanf(path.c_str() + hash + 1, "vid_%4x&pid_%4x", &vendorId, &productId) != 2 ||
            path != pathFor(static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId))) {
            error = hidOpenError(ENOENT, "not a path of the simulator at " + m_socketPath);
            return nullptr;
        }
        int connectError = 0;
        auto connection = Connection::open(m_socketPath, connectError);
        if (!connection) {
            error = hidOpenError(connectError, "cannot reach the simulator at " + m_socketPath);
            return nullptr;
        }
        // Generation 0 asks for the current incarnation; the Ok answer must hold exactly the u32
        // generation, which the device keeps for its reconnects.
        Message reply;
        if (!requestOpen(*connection, 0, static_cast<std::uint16_t>(vendorId), static_cast<std::uint16_t>(productId),
                         reply) ||
            reply.body.size() != 4) {
            error = hidOpenError(ENODEV, "the simulator has no such device now");
            return nullptr;
        }
        error = {};
        // The open connection moves into the device, so its first exchange needs no reconnect.
        return std::make_unique<SimDevice>(m_socketPath, static_cast<std::uint16_t>(vendorId),
                                           static_cast<std::uint16_t>(productId), std::move(connection),
                                           getU32(reply.body.data()));
    }

    // Depends only on the socket address, so buses on the same address give the same text.
    std::string sharedName() const override { return "sim:" + m_socketPath; }

private:
    // The same text is produced for enumerate() and for open()'s comparison, so only paths this
    // bus handed out pass that check.
    std::string pathFor(std::uint16_t vendorId, std::uint16_t productId) const
    {
        return "sim:" + m_socketPath + "#" + hidIdentityText(vendorId, productId);
    }

    std::string m_socketPath;
};

} // namespace

// Each call builds a separate bus for the given address; buses share nothing.
std::shared_ptr<HidBus> makeSimHidBus(const std::string& socketPath)
{
    return std::make_shared<SimHidBus>(socketPath);
}

} // namespace platform
