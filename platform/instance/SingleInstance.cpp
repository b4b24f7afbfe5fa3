#include "platform/instance/SingleInstance.h"

#include "base/Trace.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

struct SingleInstance::Native {
    int listenFd = -1;
    int stopFd = -1; // an eventfd that ends the listener's wait
};

namespace {

constexpr char kRaise = 'R';
constexpr char kRaised = 'K';
// How long a later start waits for the running instance to answer.
constexpr int kAnswerWaitMs = 2000;
// How long the running instance waits for one whole request: half the
// answer wait, so that a stray client ahead of a later start costs that start
// no more than half of its wait.
constexpr int kRequestWaitMs = kAnswerWaitMs / 2;

// Reads the rest of a request up to the end of its stream, at most `limit`
// bytes, waiting no longer than kRequestWaitMs in all. False when the text
// is longer than the limit or never ended.
bool readHandOver(int fd, std::size_t limit, std::string& text)
{
    char buffer[512];
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= kRequestWaitMs)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(kRequestWaitMs - waited));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (text.size() + static_cast<std::size_t>(n) > limit)
            return false;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// "\0qz-<uid>-<name>": abstract, per user.
socklen_t addressOf(const std::string& name, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    const std::string text = "qz-" + std::to_string(::getuid()) + "-" + name;
    const std::size_t length = std::min(text.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, text.data(), length);
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool sendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Connects to a running instance and asks it to raise itself: the request
// byte, the handed-over text, and the end of the stream after it.
bool askRunningInstance(const sockaddr_un& address, socklen_t length, const std::string& handOver)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    bool raised = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        sendAll(fd, std::string(1, kRaise) + handOver) && ::shutdown(fd, SHUT_WR) == 0) {
        pollfd p{fd, POLLIN, 0};
        char answer = 0;
        raised = ::poll(&p, 1, kAnswerWaitMs) == 1 && ::recv(fd, &answer, 1, 0) == 1 && answer == kRaised;
    }
    ::close(fd);
    return raised;
}

} // namespace

SingleInstance::Claim SingleInstance::claim(const std::string& name, RaiseRequest onRaise,
                                            std::unique_ptr<SingleInstance>& instance, WhenTaken whenTaken,
                                            const std::string& handOver)
{
    if (handOver.size() > kMaxHandOver)
        return Claim::Failed;
    sockaddr_un address;
    const socklen_t length = addressOf(name, address);
    // Two tries: an instance that is just ending may still hold the name.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return Claim::Failed;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd, 4) == 0) {
            auto native = std::make_unique<Native>();
            native->listenFd = fd;
            native->stopFd = ::eventfd(0, EFD_CLOEXEC);
            instance.reset(new SingleInstance(std::move(native), std::move(onRaise)));
            return Claim::Owner;
        }
        const int error = errno;
        ::close(fd);
        if (error != EADDRINUSE) {
            base::trace("Single instance: cannot listen: %s\n", std::strerror(error));
            return Claim::Failed;
        }
        // An abstract name in use belongs to a live process.
        if (whenTaken == WhenTaken::LeaveAlone)
            return Claim::OtherRunning;
        if (askRunningInstance(address, length, handOver))
            return Claim::OtherRaised;
    }
    return Claim::Failed;
}

SingleInstance::SingleInstance(std::unique_ptr<Native> native, RaiseRequest onRaise)
    : m_native(std::move(native)), m_onRaise(std::move(onRaise))
{
    // Without a way to stop it, a listener could never be joined: the name
    // is still held, only a later start cannot raise this window.
    if (m_native->stopFd >= 0)
        m_listener = std::thread(&SingleInstance::listen, this);
}

SingleInstance::~SingleInstance()
{
    if (m_listener.joinable()) {
        const std::uint64_t one = 1;
        ssize_t ignored = ::write(m_native->stopFd, &one, sizeof one);
        (void)ignored;
        m_listener.join();
    }
    ::close(m_native->listenFd);
    if (m_native->stopFd >= 0)
        ::close(m_native->stopFd);
}

void SingleInstance::listen()
{
    for (;;) {
        pollfd fds[2] = {{m_native->stopFd, POLLIN, 0}, {m_native->listenFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents & POLLIN)
            return;
        const int client = ::accept4(m_native->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // A short, bounded read: a stray client must not stall the listener.
        // A request that is not whole (too long, never ended) is not
        // answered, so its sender learns that nothing was taken.
        pollfd p{client, POLLIN, 0};
        char request = 0;
        std::string handedOver;
        if (::poll(&p, 1, kRequestWaitMs) == 1 && ::recv(client, &request, 1, 0) == 1 && request == kRaise &&
            readHandOver(client, kMaxHandOver, handedOver)) {
            if (m_onRaise)
                m_onRaise(handedOver);
            ::send(client, &kRaised, 1, MSG_NOSIGNAL);
        }
        ::close(client);
    }
}

} // namespace platform
