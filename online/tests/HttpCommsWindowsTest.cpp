// The exchange through WinHTTP under Wine: against the Linux update-server
// (started by tests/windows/with-update-server.sh, which names it in the
// environment) and against a loopback responder that writes the shared table
// of raw replies byte for byte.
#include "online/CHttpComms.h"
#include "online/tests/RawReplyCases.h"

#include "base/Trace.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>

using namespace online;

namespace {

using Clock = std::chrono::steady_clock;

// How long the responder waits for the rest of a request.
constexpr DWORD kRequestWaitMs = 2000;

// Winsock for the responder and the unused-port probe, for the whole run.
class WinsockEnvironment : public ::testing::Environment {
public:
    // Requests Winsock 2.2; a non-zero result fails the environment set-up.
    void SetUp() override
    {
        WSADATA data;
        ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { ::WSACleanup(); }
};
// Registered during static initialisation, so gtest holds the environment before any test runs.
// gtest owns the object and deletes it.
[[maybe_unused]] const auto* const kWinsock = ::testing::AddGlobalTestEnvironment(new WinsockEnvironment);

SOCKET loopbackListener(uint16_t& port)
{
    const SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname reads and rewrites this length, so it must start as the size of address.
    int length = sizeof address;
    if (listener == INVALID_SOCKET || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 4) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("cannot listen on loopback: error " + std::to_string(::WSAGetLastError()));
    // sin_port is in network byte order; ntohs gives the host-order number.
    port = ntohs(address.sin_port);
    return listener;
}

// A loopback port with nothing listening on it.
uint16_t unusedLoopbackPort()
{
    // Listening and closing at once yields a port the system has just handed out with nothing
    // behind it, so a connect there is refused.
    uint16_t port = 0;
    ::closesocket(loopbackListener(port));
    return port;
}

// Takes one connection, reads the request (head and declared body), writes
// `reply` and keeps the connection open, silent, for `hold` or until the
// client closes it.
class RawResponder {
public:
    RawResponder(std::string reply, std::chrono::milliseconds hold)
        : m_listener(loopbackListener(m_port)), m_thread([this, reply = std::move(reply), hold] {
              // After the destructor closes the listener, accept returns INVALID_SOCKET and the
              // thread ends without replying.
              const SOCKET peer = ::accept(m_listener, nullptr, nullptr);
              if (peer == INVALID_SOCKET)
                  return;
              readRequest(peer);
              ::send(peer, reply.data(), static_cast<int>(reply.size()), 0);
              // On Windows, SO_RCVTIMEO takes a DWORD in milliseconds, and 0 would mean wait
              // forever. The holdMs > 0 guard below is therefore what makes a hold of 0 close at
              // once.
              const DWORD holdMs = static_cast<DWORD>(hold.count());
              ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&holdMs), sizeof holdMs);
              char byte;
              // Reads and discards bytes until the client closes (recv gives 0), an error occurs,
              // or the hold passes with nothing received. Each byte received restarts that wait.
              while (holdMs > 0 && ::recv(peer, &byte, 1, 0) > 0) {
              }
              ::closesocket(peer);
          })
    {}
    ~RawResponder()
    {
        ::closesocket(m_listener); // ends an accept that no client answered
        // The join also waits out the hold, or the client's close.
        m_thread.join();
    }
    uint16_t port() const { return m_port; }
    // The request as it arrived: request line, headers and body.
    std::string request() const
    {
        // m_request is written by the responder's thread, so it is read under the same lock and
        // returned as a copy.
        std::lock_guard lock(m_mutex);
        return m_request;
    }

private:
    // Reads until the head's blank line has arrived, followed by as many body bytes as
    // Content-Length declares. Reading also stops when recv fails, sees the close, or waits longer
    // than kRequestWaitMs. Whatever arrived is kept, complete or not.
    void readRequest(SOCKET peer)
    {
        ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kRequestWaitMs),
                     sizeof kRequestWaitMs);
        std::string text;
        char buffer[4096];
        for (;;) {
            const size_t headEnd = text.find("\r\n\r\n");
            // With the blank line at offset 40 and Content-Length: 17, reading stops once 40 + 4 +
            // 17 = 61 bytes are in. With no header, the head alone is enough.
            if (headEnd != std::string::npos && text.size() >= headEnd + 4 + declaredLength(text.substr(0, headEnd)))
                break;
            const int n = ::recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<size_t>(n));
        }
        // Stored in one step under the lock, so request() sees either an empty string or the whole
        // text.
        std::lock_guard lock(m_mutex);
        m_request = text;
    }
    // Finds the first line that starts with Content-Length:, ignoring case, and parses the number
    // after it. strtoull skips the leading space and stops at the \r that getline leaves on each
    // line. No such header, or no digits, gives 0.
    static size_t declaredLength(const std::string& head)
    {
        std::istringstream lines(head);
        std::string line;
        while (std::getline(lines, line))
            if (_strnicmp(line.c_str(), "Content-Length:", 15) == 0)
                return std::strtoull(line.c_str() + 15, nullptr, 10);
        return 0;
    }

    // m_port is declared before m_listener, so its default of 0 is applied first and
    // loopbackListener's write to it is kept.
    uint16_t m_port = 0;
    SOCKET m_listener;
    // mutable so the const request() can lock it.
    mutable std::mutex m_mutex;
    std::string m_request;
    // Declared last, so the thread starts only after the listener, port, mutex and string exist.
    std::thread m_thread;
};

// Collects the trace lines of one test.
class TraceCapture {
public:
    // Installs a sink that appends each line to m_text under m_mutex, and keeps the sink it
    // replaced in m_previous.
    TraceCapture()
        : m_previous(base::setTraceSink([this](std::string_view line) {
              std::lock_guard lock(m_mutex);
              m_text += line;
          }))
    {}
    // Putting the old sink back keeps one test's capture out of the next.
    ~TraceCapture() { base::setTraceSink(m_previous); }
    std::string text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }

private:
    mutable std::mutex m_mutex;
    std::string m_text;
    // Initialised after m_mutex and m_text, which the sink uses, so both exist before the sink can
    // be called.
    base::TraceSink m_previous;
};

// HOST:PORT from the runner script.
ServiceAddress addressFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (!value)
        throw std::runtime_error(std::string(name) + " is not set: run this test through with-update-server.sh");
    const std::string text = value;
    const size_t colon = text.rfind(':');
    return {text.substr(0, colon), static_cast<uint16_t>(std::stoi(text.substr(colon + 1)))};
}

// Reads the whole file in binary mode, so line endings stay unchanged for a byte-for-byte
// comparison with the response.
std::string fileNamedBy(const char* name)
{
    const char* path = std::getenv(name);
    if (!path)
        throw std::runtime_error(std::string(name) + " is not set: run this test through with-update-server.sh");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error(std::string("cannot read ") + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Posts to a non-default path on the update server. The response must equal the file named by
// QZ_UPDATE_SERVER_REPLY, and the path and body must appear in the log file.
TEST(WinHttpExchange, UpdateServerAnswersThePostedDocument)
{
    CHttpComms comms(addressFromEnvironment("QZ_UPDATE_SERVER"));
    comms.path = "/other/path.cfm";
    comms.timeout = std::chrono::milliseconds(5000);
    std::string response = "stale";
    EXPECT_TRUE(comms.exchange(R"({"clientID":7406})", response));
    EXPECT_EQ(comms.lastStatus(), 200);
    EXPECT_EQ(comms.lastFailure(), CHttpComms::Failure::None);
    EXPECT_EQ(response, fileNamedBy("QZ_UPDATE_SERVER_REPLY"));
    // The server logs a request before it answers it.
    EXPECT_NE(fileNamedBy("QZ_UPDATE_SERVER_LOG").find("POST /other/path.cfm {\"clientID\":7406}\n"),
              std::string::npos);
}

// The reply cap against the server's real reply: a cap of exactly its size
// takes it, one byte less refuses it.
struct CapCase {
    const char* label;
    // Added to the reply size to give the cap: 0 makes the cap equal the reply, -1 one byte short.
    long long capMinusReply;
    bool result;
    CHttpComms::Failure failure;
};

// Lets gtest print the case as its label rather than as raw bytes.
void PrintTo(const CapCase& c, std::ostream* out)
{
    *out << c.label;
}

class WinHttpReplyCap : public ::testing::TestWithParam<CapCase> {};

TEST_P(WinHttpReplyCap, AgainstTheUpdateServer)
{
    const CapCase& c = GetParam();
    const std::string reply = fileNamedBy("QZ_UPDATE_SERVER_REPLY");
    CHttpComms comms(addressFromEnvironment("QZ_UPDATE_SERVER"));
    comms.timeout = std::chrono::milliseconds(5000);
    // The sum is signed so a negative offset subtracts; a 512-byte reply with -1 gives a cap of
    // 511.
    comms.maxReplyBytes = static_cast<size_t>(static_cast<long long>(reply.size()) + c.capMinusReply);
    std::string response;
    EXPECT_EQ(comms.exchange("{}", response), c.result);
    EXPECT_EQ(comms.lastFailure(), c.failure);
    // When the cap refuses the reply, none of it is left in response.
    EXPECT_EQ(response, c.result ? reply : "");
}

INSTANTIATE_TEST_SUITE_P(Cases, WinHttpReplyCap,
                         ::testing::Values(CapCase{"reply_at_cap", 0, true, CHttpComms::Failure::None},
                                           CapCase{"reply_over_cap", -1, false, CHttpComms::Failure::TooLarge}),
                         [](const auto& info) { return std::string(info.param.label); });

// Network failures: nobody listening, and a server that takes the
// connection and never answers, ended by the time-out.
struct NetworkCase {
    const char* label;
    // A function rather than a value, so the address is made when the test runs. The unused port
    // is probed then, and a missing QZ_HUNG_SERVER throws inside that test instead of during
    // static initialisation.
    ServiceAddress (*address)();
    std::chrono::milliseconds timeout;
    // The least time the failure may take: 0 ms for a refused connection, and 600 ms against a 700
    // ms time-out, so the hung case must show the timer ran.
    std::chrono::milliseconds atLeast;
};

void PrintTo(const NetworkCase& c, std::ostream* out)
{
    *out << c.label;
}

class WinHttpNetworkFailure : public ::testing::TestWithParam<NetworkCase> {};

// Each failure must be Network, clear the stale response, and take at least atLeast but under four
// times the time-out.
TEST_P(WinHttpNetworkFailure, IsNetworkWithinTheTimeOut)
{
    const NetworkCase& c = GetParam();
    TraceCapture trace;
    CHttpComms comms(c.address());
    comms.timeout = c.timeout;
    std::string response = "stale";
    const auto start = Clock::now();
    EXPECT_FALSE(comms.exchange("{}", response));
    const auto took = Clock::now() - start;
    EXPECT_EQ(comms.lastFailure(), CHttpComms::Failure::Network);
    EXPECT_EQ(response, "");
    EXPECT_GE(took, c.atLeast);
    EXPECT_LT(took, c.timeout * 4);
    // The failure is traced with WinHTTP's reason.
    EXPECT_NE(trace.text().find("Exception: WinHttp"), std::string::npos) << trace.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, WinHttpNetworkFailure,
                         ::testing::Values(NetworkCase{"refused",
                                                       [] {
                                                           return ServiceAddress{"127.0.0.1", unusedLoopbackPort()};
                                                       },
                                                       std::chrono::milliseconds(2000), std::chrono::milliseconds(0)},
                                           NetworkCase{"never_answered",
                                                       [] { return addressFromEnvironment("QZ_HUNG_SERVER"); },
                                                       std::chrono::milliseconds(700), std::chrono::milliseconds(600)}),
                         [](const auto& info) { return std::string(info.param.label); });

// The responder records the raw request. The test checks the request line, that the body follows
// the blank line unchanged, and that none of the listed headers was sent.
TEST(WinHttpExchange, PostsWithTheLibrarysStandardHeadersOnly)
{
    RawResponder server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", std::chrono::milliseconds(0));
    CHttpComms comms(ServiceAddress{"127.0.0.1", server.port()});
    comms.path = "/myquorvane/close.cfm";
    comms.timeout = std::chrono::milliseconds(2000);
    std::string response;
    ASSERT_TRUE(comms.exchange(R"({"clientID":7406})", response));
    const std::string request = server.request();
    // rfind with position 0 matches only at the very start, so this tests for a prefix.
    EXPECT_EQ(request.rfind("POST /myquorvane/close.cfm HTTP/1.1\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\n\r\n{\"clientID\":7406}"), std::string::npos) << request;
    // The leading \r\n makes each name match only at the start of a header line.
    for (const char* header : {"\r\nContent-Type:", "\r\nAccept-Encoding:", "\r\nCookie:", "\r\nAuthorization:"})
        EXPECT_EQ(request.find(header), std::string::npos) << header << " in\n" << request;
}

// The table the Linux backend runs against its loopback server.
class WinHttpRawReply : public ::testing::TestWithParam<RawReplyCase> {};

// The same steps as the Linux run of this table, with TraceCapture in place of a hand-installed
// sink. The responder's scope ends, joining its thread, before the trace is read.
TEST_P(WinHttpRawReply, ResultBodyStatusAndTrace)
{
    const RawReplyCase& c = GetParam();
    TraceCapture trace;
    {
        RawResponder server(c.reply, std::chrono::milliseconds(c.holdMs));
        CHttpComms comms(ServiceAddress{"127.0.0.1", server.port()});
        comms.timeout = std::chrono::milliseconds(c.timeoutMs);
        comms.maxReplyBytes = c.maxReplyBytes;
        std::string response = "stale";
        const auto start = Clock::now();
        EXPECT_EQ(comms.exchange("{}", response), c.result);
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(c.timeoutMs) * 4);
        EXPECT_EQ(response, c.body);
        EXPECT_EQ(comms.lastFailure(), c.failure);
        EXPECT_EQ(comms.lastStatus(), c.status);
    }
    EXPECT_NE(trace.text().find(c.trace), std::string::npos) << trace.text();
}

INSTANTIATE_TEST_SUITE_P(Cases, WinHttpRawReply, ::testing::ValuesIn(rawReplyCases()),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
