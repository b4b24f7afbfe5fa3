// The simulator's wire on Winsock: loopback TCP only ("tcp:HOST:PORT"), as
// Windows programs under Wine have no Unix sockets.
#include "platform/hid/SimWireFraming.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cerrno>
#include <mutex>

namespace platform::simwire {

// Canceller's Windows side is a manual-reset event: a signal stays visible to every later wait
// until clear() resets it.
struct Canceller::Native {
    HANDLE event = nullptr;
};

// WSAEventSelect ties the socket to the event for FD_READ and FD_CLOSE, which also makes the
// socket non-blocking; readExact and send rely on that.
struct Connection::Native {
    SOCKET socket = INVALID_SOCKET;
    WSAEVENT readable = WSA_INVALID_EVENT;
};

namespace {

// Starts Winsock 2.2 once per process. Every later call returns that first result, so a failed
// start is never retried.
bool startWinsock()
{
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        WSADATA data;
        started = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    });
    return started;
}

// Waits for the socket to have something to read, the canceller or the
// deadline.
RecvResult waitReadable(const Connection::Native& connection, Clock::time_point deadline, bool limited,
                        const Canceller* cancel)
{
    // Slot 0 is the socket and slot 1 the canceller. Without a canceller only one handle is waited
    // on, so WSA_WAIT_EVENT_0 + 1 can only come from the canceller.
    HANDLE events[2] = {connection.readable, cancel ? cancel->native().event : nullptr};
    const DWORD count = cancel ? 2 : 1;
    DWORD waitMs = WSA_INFINITE;
    if (limited) {
        // The time left is rounded down to whole milliseconds. For example, 0.4 ms left gives 0,
        // which reports TimedOut without waiting.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return RecvResult::TimedOut;
        waitMs = static_cast<DWORD>(left);
    }
    const DWORD r = ::WSAWaitForMultipleEvents(count, events, FALSE, waitMs, FALSE);
    // A timeout counts only once the deadline has really passed. An early wake (from the rounding)
    // returns Ok, so readExact tries recv again and then waits for what is left.
    if (r == WSA_WAIT_TIMEOUT)
        return limited && Clock::now() >= deadline ? RecvResult::TimedOut : RecvResult::Ok;
    if (r == WSA_WAIT_EVENT_0 + 1)
        return RecvResult::Cancelled;
    // Any other result, such as WSA_WAIT_FAILED, is reported as a closed connection.
    if (r != WSA_WAIT_EVENT_0)
        return RecvResult::Closed;
    return RecvResult::Ok;
}

// Fills exactly `length` bytes over as many recv calls as needed. An orderly close, or any socket
// error other than would-block, gives Closed.
RecvResult readExact(const Connection::Native& connection, std::uint8_t* data, std::size_t length,
                     Clock::time_point deadline, bool limited, const Canceller* cancel)
{
    std::size_t done = 0;
    while (done < length) {
        // The socket is non-blocking (event selection): try first, wait when
        // nothing is there. The event is cleared before the try, so data
        // arriving after it sets the event again.
        ::WSAResetEvent(connection.readable);
        const int n =
            ::recv(connection.socket, reinterpret_cast<char*>(data + done), static_cast<int>(length - done), 0);
        if (n == 0)
            return RecvResult::Closed;
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return RecvResult::Closed;
        // When nothing is readable, a canceller that is already signalled ends the read at once,
        // before any wait.
        if (cancel && ::WaitForSingleObject(cancel->native().event, 0) == WAIT_OBJECT_0)
            return RecvResult::Cancelled;
        const RecvResult waited = waitReadable(connection, deadline, limited, cancel);
        if (waited != RecvResult::Ok)
            return waited;
    }
    return RecvResult::Ok;
}

} // namespace

// CreateEventA returns null on failure; the destructor checks for that before closing.
Canceller::Canceller() : m_native(std::make_unique<Native>())
{
    m_native->event = ::CreateEventA(nullptr, TRUE, FALSE, nullptr); // manual reset: stays set until cleared
}

Canceller::~Canceller()
{
    if (m_native->event)
        ::CloseHandle(m_native->event);
}

void Canceller::signal()
{
    ::SetEvent(m_native->event);
}

void Canceller::clear()
{
    ::ResetEvent(m_native->event);
}

// A negative `ms` waits without limit. The result is true only when the event is set, and false on
// timeout.
bool Canceller::waitFor(int ms) const
{
    return ::WaitForSingleObject(m_native->event, ms < 0 ? INFINITE : static_cast<DWORD>(ms)) == WAIT_OBJECT_0;
}

// Only numeric IPv4 hosts pass inet_pton, so a host name gives EINVAL before Winsock is even
// started. Failures are reported as errno-style codes.
std::unique_ptr<Connection> Connection::open(const std::string& address, int& error)
{
    std::string host;
    std::uint16_t port = 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (!parseTcpAddress(address, host, port) || ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        error = EINVAL;
        return nullptr;
    }
    addr.sin_port = htons(port);
    if (!startWinsock()) {
        error = ENETDOWN;
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (native->socket == INVALID_SOCKET) {
        error = ENETDOWN;
        return nullptr;
    }
    if (::connect(native->socket, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::closesocket(native->socket);
        error = ECONNREFUSED;
        return nullptr;
    }
    // TCP_NODELAY sends small frames at once instead of holding them back; a failure to set it is
    // ignored.
    BOOL one = TRUE;
    ::setsockopt(native->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    // Event selection comes after connect because it switches the socket to non-blocking, and the
    // connect above relies on blocking.
    native->readable = ::WSACreateEvent();
    if (native->readable == WSA_INVALID_EVENT ||
        ::WSAEventSelect(native->socket, native->readable, FD_READ | FD_CLOSE) != 0) {
        if (native->readable != WSA_INVALID_EVENT)
            ::WSACloseEvent(native->readable);
        ::closesocket(native->socket);
        error = ENETDOWN;
        return nullptr;
    }
    return std::unique_ptr<Connection>(new Connection(std::move(native)));
}

Connection::Connection(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

Connection::~Connection()
{
    ::closesocket(m_native->socket);
    ::WSACloseEvent(m_native->readable);
}

bool Connection::send(std::uint8_t code, const void* body, std::size_t length)
{
    const auto bytes = frame(code, body, length);
    // An empty frame means framing refused the message, so nothing is sent.
    if (bytes.empty())
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int n = ::send(m_native->socket, reinterpret_cast<const char*>(bytes.data() + done),
                             static_cast<int>(bytes.size() - done), 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (::WSAGetLastError() != WSAEWOULDBLOCK)
            return false;
        // The send buffer is full: wait until the peer took some.
        fd_set writable;
        FD_ZERO(&writable);
        FD_SET(m_native->socket, &writable);
        // Winsock ignores select's first argument. With no timeout, this blocks until the socket
        // can take more bytes.
        if (::select(0, nullptr, &writable, nullptr, nullptr) <= 0)
            return false;
    }
    return true;
}

RecvResult Connection::receive(Message& out, int timeoutMs, const Canceller* cancel)
{
    // receiveFramed handles the framing and the deadline; each read it needs goes through
    // readExact with the caller's canceller.
    return receiveFramed([&](std::uint8_t* data, std::size_t length, Clock::time_point deadline,
                             bool limited) { return readExact(*m_native, data, length, deadline, limited, cancel); },
                         out, timeoutMs);
}

} // namespace platform::simwire
