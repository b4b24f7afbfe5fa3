// The simulator's wire on POSIX sockets: Unix stream sockets, or loopback
// TCP for "tcp:HOST:PORT" addresses.
#include "platform/hid/SimWireFraming.h"
#include "platform/hid/SimWireServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform::simwire {

// The eventfd that signal() writes and readExact polls.
struct Canceller::Native {
    int fd = -1;
};

// The connected socket, closed by ~Connection.
struct Connection::Native {
    int fd = -1;
};

namespace {

// Reads exactly `length` bytes before the deadline.
RecvResult readExact(int fd, std::uint8_t* data, std::size_t length, Clock::time_point deadline, bool limited,
                     int cancelFd)
{
    std::size_t done = 0;
    while (done < length) {
        // -1 makes poll wait without limit; otherwise the remaining whole milliseconds are used,
        // so less than 1 ms left counts as expired.
        int waitMs = -1;
        if (limited) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return RecvResult::TimedOut;
            waitMs = static_cast<int>(left);
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {cancelFd, POLLIN, 0}};
        // The cancel fd is polled only when there is one.
        int r = ::poll(fds, cancelFd >= 0 ? 2 : 1, waitMs);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return RecvResult::Closed;
        }
        // A poll time-out returns to the loop, whose deadline check then gives TimedOut.
        if (r == 0)
            continue; // loop re-checks the deadline
        // Cancel is checked before the socket, so it wins even when data is ready.
        if (cancelFd >= 0 && (fds[1].revents & POLLIN))
            return RecvResult::Cancelled;
        // recv may return fewer bytes than asked, and the loop repeats until length bytes have
        // arrived; 0 means the peer closed.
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

bool fillUnixAddress(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path needs room for the terminating null copied below, so a path of its full size is
    // refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool fillTcpAddress(const std::string& address, sockaddr_in& addr)
{
    std::string host;
    std::uint16_t port = 0;
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    // Only numeric IPv4 hosts are accepted; a host name fails inet_pton.
    if (!parseTcpAddress(address, host, port) || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
        return false;
    addr.sin_port = htons(port);
    return true;
}

// Small requests answered at once: never hold one back for coalescing.
void sendAtOnce(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

} // namespace

Canceller::Canceller() : m_native(std::make_unique<Native>())
{
    // Non-blocking so that clear() can drain the counter without blocking; close-on-exec keeps it
    // out of child processes.
    m_native->fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

Canceller::~Canceller()
{
    if (m_native->fd >= 0)
        ::close(m_native->fd);
}

void Canceller::signal()
{
    std::uint64_t one = 1;
    // Each signal adds 1 to the counter; repeated signals accumulate, and one clear() removes them
    // all.
    ssize_t ignored = ::write(m_native->fd, &one, sizeof one); // stays readable until cleared
    (void)ignored;
}

void Canceller::clear()
{
    std::uint64_t value;
    // A read returns and zeroes the whole counter; the next one fails with EAGAIN on the
    // non-blocking fd and ends the loop.
    while (::read(m_native->fd, &value, sizeof value) > 0) {
    }
}

bool Canceller::waitFor(int ms) const
{
    // Leaves the signal in place; a negative ms waits without limit, and only EINTR restarts the
    // wait.
    pollfd p{m_native->fd, POLLIN, 0};
    for (;;) {
        int r = ::poll(&p, 1, ms);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

// Gives code outside Canceller the fd to poll alongside its own.
int cancellerFd(const Canceller& cancel)
{
    return cancel.native().fd;
}

namespace {

// A stream socket of `family` connected to `address`; -1 with errno set.
int connectSocket(int family, const sockaddr* address, socklen_t size)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, address, size) != 0) {
        // errno is saved across close() so that callers such as Connection::open see connect()'s
        // error.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

} // namespace

int connectTo(const std::string& address)
{
    // An address starting "tcp:" goes to IPv4 and anything else is a Unix socket path; a malformed
    // address gives EINVAL.
    if (address.compare(0, 4, "tcp:") == 0) {
        sockaddr_in addr;
        if (!fillTcpAddress(address, addr)) {
            errno = EINVAL;
            return -1;
        }
        const int fd = connectSocket(AF_INET, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        if (fd >= 0)
            sendAtOnce(fd);
        return fd;
    }
    sockaddr_un addr;
    if (!fillUnixAddress(address, addr)) {
        errno = EINVAL;
        return -1;
    }
    return connectSocket(AF_UNIX, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
}

int listenAt(const std::string& address, std::string& bound)
{
    if (address.compare(0, 4, "tcp:") == 0) {
        sockaddr_in addr;
        if (!fillTcpAddress(address, addr))
            return -1;
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return -1;
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        socklen_t size = sizeof addr;
        // getsockname reads back the address actually bound, so asking for port 0 reports in bound
        // the port the system chose.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) != 0) {
            ::close(fd);
            return -1;
        }
        char host[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &addr.sin_addr, host, sizeof host);
        bound = std::string("tcp:") + host + ":" + std::to_string(ntohs(addr.sin_port));
        return fd;
    }
    sockaddr_un addr;
    if (!fillUnixAddress(address, addr))
        return -1;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    ::unlink(address.c_str());
    // The unlink just before removes a socket file left at the path, which would otherwise make
    // bind fail.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    bound = address;
    return fd;
}

bool sendMessage(int fd, std::uint8_t code, const void* body, std::size_t length)
{
    const auto bytes = frame(code, body, length);
    // frame() returns an empty buffer only for a body over kMaxBody.
    if (bytes.empty())
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of SIGPIPE;
        // partial sends are resumed from where they stopped.
        ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

RecvResult recvMessage(int fd, Message& out, int timeoutMs, const Canceller* cancel)
{
    // -1 tells readExact to poll the socket alone.
    const int cancelFd = cancel ? cancellerFd(*cancel) : -1;
    return receiveFramed([&](std::uint8_t* data, std::size_t length, Clock::time_point deadline,
                             bool limited) { return readExact(fd, data, length, deadline, limited, cancelFd); },
                         out, timeoutMs);
}

std::unique_ptr<Connection> Connection::open(const std::string& address, int& error)
{
    const int fd = connectTo(address);
    if (fd < 0) {
        // connectTo leaves errno set on each of its failure paths.
        error = errno;
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->fd = fd;
    // Built with new because the constructor is private, where make_unique cannot reach it.
    return std::unique_ptr<Connection>(new Connection(std::move(native)));
}

Connection::Connection(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

Connection::~Connection()
{
    ::close(m_native->fd);
}

bool Connection::send(std::uint8_t code, const void* body, std::size_t length)
{
    return sendMessage(m_native->fd, code, body, length);
}

RecvResult Connection::receive(Message& out, int timeoutMs, const Canceller* cancel)
{
    return recvMessage(m_native->fd, out, timeoutMs, cancel);
}

} // namespace platform::simwire
