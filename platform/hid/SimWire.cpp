#include "platform/hid/SimWire.h"

#include "base/ByteOrder.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::simwire {
namespace {

bool fillAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

using Clock = std::chrono::steady_clock;

// Reads exactly `length` bytes before the deadline.
RecvResult readExact(int fd, std::uint8_t* data, std::size_t length, Clock::time_point deadline, bool limited,
                     int cancelFd)
{
    std::size_t done = 0;
    while (done < length) {
        int waitMs = -1;
        if (limited) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return RecvResult::TimedOut;
            waitMs = static_cast<int>(left);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        int r = ::poll(fds, cancelFd >= 0 ? 2 : 1, waitMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return RecvResult::Closed;
        }
        if (r == 0)
            continue; // loop re-checks the deadline
        if (cancelFd >= 0 && (fds[1].revents & POLLIN))
            return RecvResult::Cancelled;
        ssize_t n = ::recv(fd, data + done, length - done, 0);
        if (n == 0)
            return RecvResult::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return RecvResult::Closed;
        }
        done += static_cast<std::size_t>(n);
    }
    return RecvResult::Ok;
}

// A fresh stream socket and the address for path; -1 when either fails.
int unixSocket(const std::string& path, sockaddr_un& addr)
{
    if (!fillAddress(path, addr))
        return -1;
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

} // namespace

int connectUnix(const std::string& path)
{
    sockaddr_un addr;
    int fd = unixSocket(path, addr);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int listenUnix(const std::string& path)
{
    sockaddr_un addr;
    int fd = unixSocket(path, addr);
    if (fd < 0)
        return -1;
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendMessage(int fd, std::uint8_t code, const void* body, std::size_t length)
{
    if (length > kMaxBody)
        return false;
    std::uint8_t header[5] = {code};
    std::uint32_t len = static_cast<std::uint32_t>(length);
    for (int i = 0; i < 4; ++i)
        header[1 + i] = static_cast<std::uint8_t>(len >> (8 * i));
    iovec parts[2] = {{header, sizeof header}, {const_cast<void*>(body), length}};
    std::size_t total = sizeof header + length, done = 0;
    msghdr msg{};
    while (done < total) {
        // Rebuild the vector past what was sent already.
        iovec rest[2];
        int count = 0;
        std::size_t skip = done;
        for (auto& p : parts) {
            if (skip >= p.iov_len) {
                skip -= p.iov_len;
                continue;
            }
            rest[count++] = {static_cast<char*>(p.iov_base) + skip, p.iov_len - skip};
            skip = 0;
        }
        msg.msg_iov = rest;
        msg.msg_iovlen = static_cast<std::size_t>(count);
        ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

RecvResult recvMessage(int fd, Message& out, int timeoutMs, int cancelFd)
{
    bool limited = timeoutMs >= 0;
    auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::uint8_t header[5];
    RecvResult r = readExact(fd, header, sizeof header, deadline, limited, cancelFd);
    if (r != RecvResult::Ok)
        return r;
    std::uint32_t length = getU32(header + 1);
    if (length > kMaxBody)
        return RecvResult::Closed;
    out.code = header[0];
    out.body.resize(length);
    if (length == 0)
        return RecvResult::Ok;
    // The header has arrived; the rest of the message follows at once.
    return readExact(fd, out.body.data(), length, deadline + std::chrono::seconds(1), limited, cancelFd);
}

void putIdentity(std::vector<std::uint8_t>& out, std::uint16_t vendorId, std::uint16_t productId)
{
    std::uint8_t bytes[kIdentitySize];
    base::writeLe16(bytes, vendorId);
    base::writeLe16(bytes + 2, productId);
    out.insert(out.end(), bytes, bytes + kIdentitySize);
}

void getIdentity(const std::uint8_t* bytes, std::uint16_t& vendorId, std::uint16_t& productId)
{
    vendorId = base::readLe16(bytes);
    productId = base::readLe16(bytes + 2);
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t getU32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

} // namespace platform::simwire
