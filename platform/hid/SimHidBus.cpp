// The pedal simulator's client: HID devices served by `pedal-sim` over a Unix
// socket. Paths look like "sim:/run/pedal.sock#vid_2368&pid_0003".
#include "platform/hid/HidBus.h"
#include "platform/hid/SimWire.h"

#include <cstring>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {
namespace {

using namespace simwire;

// Extra time allowed for the simulator to answer beyond the wait it was
// asked to make.
constexpr int kAnswerSlackMs = 1000;

class SimDevice final : public HidDevice {
public:
    SimDevice(std::string socketPath, std::string identity, int fd, std::uint32_t generation)
        : m_socketPath(std::move(socketPath)), m_identity(std::move(identity)), m_fd(fd), m_generation(generation)
    {
        m_cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~SimDevice() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_cancelFd >= 0)
            ::close(m_cancelFd);
    }

    HidWriteResult writeReport(const HidReport& report, int timeoutMs) override
    {
        Message reply;
        bool timedOut = false;
        if (!exchange(OpWrite, report.data(), report.size(), timeoutMs, reply, &timedOut))
            return timedOut ? HidWriteResult::TimedOut : HidWriteResult::Failed;
        return reply.code == Ok ? HidWriteResult::Ok : HidWriteResult::Failed;
    }

    bool getInputReport(HidReport& report, int maxWaitMs) override
    {
        std::vector<std::uint8_t> body;
        putU32(body, static_cast<std::uint32_t>(maxWaitMs < 0 ? 0 : maxWaitMs));
        Message reply;
        if (!exchange(OpGetInput, body.data(), body.size(), maxWaitMs + kAnswerSlackMs, reply))
            return false;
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
        if (!exchange(OpRead, body.data(), body.size(), timeoutMs + kAnswerSlackMs, reply))
            return HidReadResult::Failed;
        if (reply.code == TimedOut)
            return HidReadResult::TimedOut;
        if (reply.code != Ok || reply.body.size() != report.size())
            return HidReadResult::Failed;
        std::memcpy(report.data(), reply.body.data(), report.size());
        return HidReadResult::Ok;
    }

    void cancel() override
    {
        if (m_cancelFd >= 0) {
            std::uint64_t one = 1;
            ssize_t ignored = ::write(m_cancelFd, &one, sizeof one);
            (void)ignored;
        }
    }

private:
    // One request and its answer. A cancelled or timed-out exchange leaves an
    // answer in flight, so the connection is dropped and the next exchange
    // reconnects to the same device incarnation (which fails if the device
    // has gone or re-enumerated meanwhile, as a stale handle would).
    bool exchange(std::uint8_t op, const void* body, std::size_t length, int timeoutMs, Message& reply,
                  bool* timedOut = nullptr)
    {
        std::lock_guard lock(m_mutex);
        drainCancel();
        if (m_fd < 0 && !reconnect())
            return false;
        if (!sendMessage(m_fd, op, body, length)) {
            dropConnection();
            return false;
        }
        RecvResult r = recvMessage(m_fd, reply, timeoutMs, m_cancelFd);
        if (r != RecvResult::Ok) {
            if (timedOut)
                *timedOut = r == RecvResult::TimedOut || r == RecvResult::Cancelled;
            dropConnection();
            drainCancel();
            return false;
        }
        return true;
    }

    bool reconnect()
    {
        int fd = connectUnix(m_socketPath);
        if (fd < 0)
            return false;
        std::vector<std::uint8_t> body;
        putU32(body, m_generation);
        body.insert(body.end(), m_identity.begin(), m_identity.end());
        Message reply;
        if (!sendMessage(fd, OpOpen, body.data(), body.size()) ||
            recvMessage(fd, reply, kAnswerSlackMs) != RecvResult::Ok || reply.code != Ok) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }

    void dropConnection()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void drainCancel()
    {
        std::uint64_t value;
        while (m_cancelFd >= 0 && ::read(m_cancelFd, &value, sizeof value) > 0) {
        }
    }

    std::mutex m_mutex;
    std::string m_socketPath;
    std::string m_identity;
    int m_fd;
    std::uint32_t m_generation;
    int m_cancelFd = -1;
};

class SimHidBus final : public HidBus {
public:
    explicit SimHidBus(std::string socketPath) : m_socketPath(std::move(socketPath)) {}

    std::vector<std::string> enumerate() override
    {
        std::vector<std::string> paths;
        int fd = connectUnix(m_socketPath);
        if (fd < 0)
            return paths;
        Message reply;
        if (sendMessage(fd, OpEnumerate, nullptr, 0) && recvMessage(fd, reply, kAnswerSlackMs) == RecvResult::Ok &&
            reply.code == Ok) {
            std::string text(reply.body.begin(), reply.body.end());
            std::size_t start = 0;
            while (start < text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos)
                    end = text.size();
                if (end > start)
                    paths.push_back("sim:" + m_socketPath + "#" + text.substr(start, end - start));
                start = end + 1;
            }
        }
        ::close(fd);
        return paths;
    }

    std::unique_ptr<HidDevice> open(const std::string& path) override
    {
        auto hash = path.rfind('#');
        if (hash == std::string::npos)
            return nullptr;
        std::string identity = path.substr(hash + 1);
        int fd = connectUnix(m_socketPath);
        if (fd < 0)
            return nullptr;
        std::vector<std::uint8_t> body;
        putU32(body, 0);
        body.insert(body.end(), identity.begin(), identity.end());
        Message reply;
        if (!sendMessage(fd, OpOpen, body.data(), body.size()) ||
            recvMessage(fd, reply, kAnswerSlackMs) != RecvResult::Ok || reply.code != Ok || reply.body.size() != 4) {
            ::close(fd);
            return nullptr;
        }
        return std::make_unique<SimDevice>(m_socketPath, identity, fd, getU32(reply.body.data()));
    }

private:
    std::string m_socketPath;
};

} // namespace

std::shared_ptr<HidBus> makeSimHidBus(const std::string& socketPath)
{
    return std::make_shared<SimHidBus>(socketPath);
}

} // namespace platform
