/*
 * Runs the server side of the simulated pedal: start binds a listening socket and launches an
 * accept thread, which starts one thread per accepted connection to run serve. serve reads request
 * messages in a loop and maps each opcode onto the shared pedal: enumerate, open (which records
 * the generation the connection uses for later writes and reads), write, waiting reads, control
 * text, or a switch into a change subscription that ends the request loop. stop runs once, signals
 * the canceller and wakes the pedal, then joins every thread before closing the socket.
 * sendPedalControl is the client side of one control command.
 */
#include "sim/pedal/PedalServer.h"

#include "platform/hid/SimWireServer.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sim {

using namespace platform::simwire;

namespace {

// Non-blocking check: a quiet live client shows nothing to poll and stays open, a pending request
// peeks as one byte, and only a hang-up, an error or a zero-byte peek (orderly shutdown) counts as
// closed.
bool peerClosed(int fd)
{
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0)
        return false;
    if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
        return true;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

} // namespace

PedalServer::PedalServer(std::shared_ptr<SharedPedal> pedal, std::string socketPath)
    : m_pedal(std::move(pedal)), m_socketPath(std::move(socketPath))
{}

PedalServer::~PedalServer()
{
    stop();
}

bool PedalServer::start()
{
    std::string bound;
    m_listenFd = listenAt(m_socketPath, bound);
    if (m_listenFd < 0)
        return false;
    // Only a plain path that listenAt kept unchanged is a socket file to unlink at stop; a "tcp:"
    // address, or one rewritten with the port picked, is not.
    m_unixPath = bound == m_socketPath && m_socketPath.compare(0, 4, "tcp:") != 0;
    m_socketPath = bound;
    m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

void PedalServer::stop()
{
    // The exchange makes stop run its body at most once, so the destructor after an explicit stop
    // does nothing; a server whose start failed has no threads to join.
    if (m_stopping.exchange(true) || m_listenFd < 0)
        return;
    m_stop.signal(); // stays signalled: wakes every waiter
    // Wakes waits inside the pedal so serve threads blocked there can see m_stopping through their
    // abandoned check.
    m_pedal->wakeAll();
    // The accept thread is joined first, so no connection thread can be added after the list is
    // swapped out below.
    m_acceptThread.join();
    std::list<std::thread> connections;
    {
        std::lock_guard lock(m_connectionsMutex);
        // Swapped out under the lock, then joined without holding it.
        connections.swap(m_connections);
    }
    for (auto& t : connections)
        t.join();
    ::close(m_listenFd);
    if (m_unixPath)
        ::unlink(m_socketPath.c_str());
}

void PedalServer::acceptLoop()
{
    for (;;) {
        // The canceller's descriptor is polled beside the listening socket; stop's signal makes it
        // readable and ends the loop.
        pollfd fds[2] = {{m_listenFd, POLLIN, 0}, {cancellerFd(m_stop), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents & POLLIN)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // A failed accept is skipped; SOCK_CLOEXEC keeps the descriptor out of child processes.
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard lock(m_connectionsMutex);
        // Each connection thread owns its descriptor and closes it after serve returns; the thread
        // stays in the list until stop joins it.
        m_connections.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void PedalServer::serve(int fd)
{
    // Write, read and get-input answer Fail until an open succeeds; a later open replaces the
    // generation.
    std::optional<std::uint32_t> generation; // set once the connection opened the device
    Message request;
    std::uint8_t report[kReportSize];
    for (;;) {
        if (recvMessage(fd, request, -1, &m_stop) != RecvResult::Ok)
            return;
        const auto& body = request.body;
        switch (request.code) {
        case OpEnumerate: {
            std::vector<std::uint8_t> answer;
            for (const auto& interface : m_pedal->interfaces())
                putIdentity(answer, interface.vendorId, interface.productId);
            sendMessage(fd, Ok, answer.data(), answer.size());
            break;
        }
        case OpOpen: {
            std::optional<std::uint32_t> g;
            // The open body must be exactly four bytes followed by one identity; any other size
            // answers Fail.
            if (body.size() == 4 + kIdentitySize) {
                PedalInterface interface;
                getIdentity(body.data() + 4, interface.vendorId, interface.productId);
                g = m_pedal->open(interface, getU32(body.data()));
            }
            if (g) {
                generation = g;
                std::vector<std::uint8_t> answer;
                putU32(answer, *g);
                sendMessage(fd, Ok, answer.data(), answer.size());
            } else {
                sendMessage(fd, Fail, nullptr, 0);
            }
            break;
        }
        case OpWrite: {
            // Needs an opened generation and a body of exactly kReportSize (65) bytes.
            bool ok = generation && body.size() == kReportSize && m_pedal->write(*generation, body.data());
            sendMessage(fd, ok ? Ok : Fail, nullptr, 0);
            break;
        }
        case OpGetInput:
        case OpRead: {
            if (!generation || body.size() != 4) {
                sendMessage(fd, Fail, nullptr, 0);
                break;
            }
            int wait = static_cast<int>(getU32(body.data()));
            // A client that gave up (cancel, time-out) closes its connection;
            // the wait must end then, or it would swallow the next reply.
            CancelCheck abandoned = [this, fd] { return m_stopping.load() || peerClosed(fd); };
            // Ok sends the 65-byte report, TimedOut maps to TimedOut, and any other result to
            // Fail.
            auto f = request.code == OpGetInput ? m_pedal->getInput(*generation, report, wait, abandoned)
                                                : m_pedal->read(*generation, report, wait, abandoned);
            if (f == SharedPedal::Fetch::Ok)
                sendMessage(fd, Ok, report, kReportSize);
            else
                sendMessage(fd, f == SharedPedal::Fetch::TimedOut ? TimedOut : Fail, nullptr, 0);
            break;
        }
        // The subscription takes over the connection; when it ends, serve returns and the thread
        // closes the descriptor.
        case OpSubscribe:
            serveSubscription(fd);
            return;
        case OpControl: {
            bool ok = false;
            // The body is taken as raw text of its own length, with no terminator.
            std::string answer =
                m_pedal->control(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), ok);
            sendMessage(fd, ok ? Ok : Fail, answer.data(), answer.size());
            break;
        }
        default:
            sendMessage(fd, Fail, nullptr, 0);
            break;
        }
    }
}

void PedalServer::serveSubscription(int fd)
{
    // Ok confirms the subscription before any Changed is sent.
    if (!sendMessage(fd, Ok, nullptr, 0))
        return;
    // Starting from the current count reports only changes made after subscribing.
    std::uint64_t seen = m_pedal->changeCount();
    while (!m_stopping) {
        std::uint64_t now = m_pedal->waitForChange(seen, 100);
        // Several changes during one wait produce a single Changed.
        if (now != seen) {
            seen = now;
            if (!sendMessage(fd, Changed, nullptr, 0))
                return;
        }
        // A closed client shows as readable with nothing to read.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) {
            char c;
            // Unlike peerClosed, a failed peek also ends the subscription; data the client sends
            // is peeked but never consumed.
            if (::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) <= 0)
                return;
        }
    }
}

bool sendPedalControl(const std::string& socketPath, const std::string& command, std::string& answer)
{
    int fd = connectTo(socketPath);
    if (fd < 0) {
        answer = "no simulator listens at " + socketPath;
        return false;
    }
    Message reply;
    // Waits up to 5000 ms for the answer; the receive is skipped if the send fails.
    bool ok =
        sendMessage(fd, OpControl, command.data(), command.size()) && recvMessage(fd, reply, 5000) == RecvResult::Ok;
    ::close(fd);
    if (!ok) {
        answer = "no answer from the simulator";
        return false;
    }
    // The answer text is returned for Ok and Fail alike; only the reply code decides the result.
    answer.assign(reply.body.begin(), reply.body.end());
    return reply.code == Ok;
}

} // namespace sim
