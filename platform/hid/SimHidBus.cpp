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
        : socketPath_(std::move(socketPath)), identity_(std::move(identity)), fd_(fd), generation_(generation)
    {
        cancelFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~SimDevice() override
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (cancelFd_ >= 0)
            ::close(cancelFd_);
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
        if (cancelFd_ >= 0) {
            std::uint64_t one = 1;
            ssize_t ignored = ::write(cancelFd_, &one, sizeof one);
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
        std::lock_guard lock(mutex_);
        drainCancel();
        if (fd_ < 0 && !reconnect())
            return false;
        if (!sendMessage(fd_, op, body, length)) {
            dropConnection();
            return false;
        }
        RecvResult r = recvMessage(fd_, reply, timeoutMs, cancelFd_);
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
        int fd = connectUnix(socketPath_);
        if (fd < 0)
            return false;
        std::vector<std::uint8_t> body;
        putU32(body, generation_);
        body.insert(body.end(), identity_.begin(), identity_.end());
        Message reply;
        if (!sendMessage(fd, OpOpen, body.data(), body.size()) ||
            recvMessage(fd, reply, kAnswerSlackMs) != RecvResult::Ok || reply.code != Ok) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        return true;
    }

    void dropConnection()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    void drainCancel()
    {
        std::uint64_t value;
        while (cancelFd_ >= 0 && ::read(cancelFd_, &value, sizeof value) > 0) {
        }
    }

    std::mutex mutex_;
    std::string socketPath_;
    std::string identity_;
    int fd_;
    std::uint32_t generation_;
    int cancelFd_ = -1;
};

class SimHidBus final : public HidBus {
public:
    explicit SimHidBus(std::string socketPath) : socketPath_(std::move(socketPath)) {}

    std::vector<std::string> enumerate() override
    {
        std::vector<std::string> paths;
        int fd = connectUnix(socketPath_);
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
                    paths.push_back("sim:" + socketPath_ + "#" + text.substr(start, end - start));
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
        int fd = connectUnix(socketPath_);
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
        return std::make_unique<SimDevice>(socketPath_, identity, fd, getU32(reply.body.data()));
    }

private:
    std::string socketPath_;
};

} // namespace

std::shared_ptr<HidBus> makeSimHidBus(const std::string& socketPath)
{
    return std::make_shared<SimHidBus>(socketPath);
}

} // namespace platform
