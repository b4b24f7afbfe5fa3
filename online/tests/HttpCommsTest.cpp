/*
 * Tests CHttpComms, the HTTP POST client, against loopback servers: TestHttpServer answers with a
 * chosen status, body and length framing, a bare ServerSocket never replies, and RawServer writes
 * a fixed byte string. Each test builds a client, sets timeout and sometimes path or
 * maxReplyBytes, then calls exchange with a request body. The response string is usually preset to
 * "stale", so the test shows whether exchange overwrote or cleared it. The checks cover the
 * boolean result, the text left in the response, lastFailure and, for raw replies, lastStatus and
 * the trace.
 */
#include "online/CHttpComms.h"
#include "online/tests/RawReplyCases.h"
#include "online/tests/TestHttpServer.h"

#include "base/Trace.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

using namespace online;

namespace {

// Tests that use this helper get a two-second time-out, so a stalled server fails the test instead
// of holding it for the 30-second default.
CHttpComms client(uint16_t port)
{
    CHttpComms comms(ServiceAddress{"127.0.0.1", port});
    comms.timeout = std::chrono::milliseconds(2000);
    return comms;
}

// Checks the defaults of a client built with no ServiceAddress; only the host is left open, and it
// need only be non-empty.
TEST(CHttpComms, DefaultsArePortEightyAndTheRequestPath)
{
    CHttpComms comms;
    EXPECT_EQ(comms.port, 80);
    EXPECT_FALSE(comms.host.empty());
    EXPECT_EQ(comms.path, "/myquorvane/request.cfm");
    EXPECT_EQ(comms.timeout, std::chrono::milliseconds(30000));
}

// A non-default path shows that exchange posts to comms.path. The server must receive the body
// unchanged and neither a Content-Type nor an Accept-Encoding header.
TEST(CHttpComms, PostsBodyToPathAndReturnsDeclaredBody)
{
    TestHttpServer server([](const TestHttpServer::Request&) {
        return TestHttpServer::Answer{200, R"({"status":{"message":"ok"}})"};
    });
    CHttpComms comms = client(server.port());
    comms.path = "/other/path.cfm";
    std::string response = "stale";
    EXPECT_TRUE(comms.exchange(R"({"clientID":7406})", response));
    EXPECT_EQ(response, R"({"status":{"message":"ok"}})");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/other/path.cfm");
    EXPECT_EQ(requests[0].body, R"({"clientID":7406})");
    EXPECT_FALSE(requests[0].hasContentType);
    EXPECT_FALSE(requests[0].hasAcceptEncoding);
}

// One server answer and what exchange must make of it: its return value, the text left in
// response, and lastFailure.
struct StatusCase {
    const char* label;
    TestHttpServer::Answer answer;
    bool result;
    std::string body;
    CHttpComms::Failure failure;
};

class CHttpCommsStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(CHttpCommsStatus, ResultAndBody)
{
    const StatusCase& c = GetParam();
    // Capturing c by reference is sound because the server lives only inside this test body.
    TestHttpServer server([&](const TestHttpServer::Request&) { return c.answer; });
    CHttpComms comms = client(server.port());
    std::string response = "stale";
    EXPECT_EQ(comms.exchange("{}", response), c.result);
    EXPECT_EQ(response, c.body);
    EXPECT_EQ(comms.lastFailure(), c.failure);
}

using L = TestHttpServer::Length;
using F = CHttpComms::Failure;
// Status codes 500 and 404 still count as success and keep their body. A 401, or a declared
// zero-length 200, fails with response emptied. A chunked 200 succeeds but leaves response empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, CHttpCommsStatus,
    ::testing::Values(
        StatusCase{"server_error_html", {500, "<html>oops</html>", L::Declared}, true, "<html>oops</html>", F::None},
        StatusCase{"not_found", {404, "missing", L::Declared}, true, "missing", F::None},
        StatusCase{"unauthorized", {401, "denied", L::Declared}, false, "", F::Unauthorized},
        StatusCase{"zero_length", {200, "", L::DeclaredZero}, false, "", F::EmptyReply},
        StatusCase{"chunked", {200, R"({"a":1})", L::Chunked}, true, "", F::None}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CHttpComms, NobodyListeningIsAFailure)
{
    // A refused connection is reported as Network, the same failure a time-out gives.
    CHttpComms comms = client(unusedLoopbackPort());
    std::string response = "stale";
    EXPECT_FALSE(comms.exchange("{}", response));
    EXPECT_EQ(comms.lastFailure(), CHttpComms::Failure::Network);
}

TEST(CHttpComms, SilentServerTimesOut)
{
    // Accepts connections (the backlog does) but never answers.
    Poco::Net::ServerSocket silent(Poco::Net::SocketAddress("127.0.0.1", 0));
    // No accept is ever called, so only the 300 ms time-out can end the exchange.
    CHttpComms comms(ServiceAddress{"127.0.0.1", silent.address().port()});
    comms.timeout = std::chrono::milliseconds(300);
    std::string response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(comms.exchange("{}", response));
    // The 5 s bound only has to tell the 300 ms time-out apart from an exchange that never
    // returns.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(comms.lastFailure(), CHttpComms::Failure::Network);
}

// Answers the first connection with `head` and then keeps silent for `hold`.
class RawServer {
public:
    // The socket binds port 0, so the system picks a free port. The thread then accepts one
    // connection and reads at most 4096 bytes of the request, waiting up to 200 ms. It writes head
    // and sleeps for hold, and peer closes when the lambda ends. A receive that times out or fails
    // is swallowed, so the reply is still sent.
    RawServer(std::string head, std::chrono::milliseconds hold)
        : m_socket(Poco::Net::SocketAddress("127.0.0.1", 0)), m_thread([this, head, hold] {
              Poco::Net::StreamSocket peer = m_socket.acceptConnection();
              char buffer[4096];
              // Timespan takes seconds and microseconds, so this is 200 ms.
              peer.setReceiveTimeout(Poco::Timespan(0, 200000));
              try {
                  peer.receiveBytes(buffer, sizeof buffer);
              } catch (...) {
              }
              peer.sendBytes(head.data(), static_cast<int>(head.size()));
              std::this_thread::sleep_for(hold);
          })
    {}
    // join blocks until a client has connected and the hold has passed, so every RawServer must
    // receive a connection.
    ~RawServer() { m_thread.join(); }
    uint16_t port() const { return m_socket.address().port(); }

private:
    Poco::Net::ServerSocket m_socket;
    // m_thread is declared after m_socket, so the socket is bound before the thread that accepts
    // on it starts.
    std::thread m_thread;
};

// Content-Length promises 100 bytes, but only 11 arrive. The server then stays silent for 1500 ms,
// five times the 300 ms time-out, so the read times out mid-body and the exchange fails with
// Network.
TEST(CHttpComms, BodyCutOffByATimeOutIsAFailure)
{
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\":", std::chrono::milliseconds(1500));
    CHttpComms comms(ServiceAddress{"127.0.0.1", server.port()});
    comms.timeout = std::chrono::milliseconds(300);
    std::string response;
    EXPECT_FALSE(comms.exchange("{}", response));
    EXPECT_EQ(comms.lastFailure(), CHttpComms::Failure::Network);
}

// The same 11-of-100 shortfall, but the server closes at once (hold 0). A body cut short by the
// connection closing, rather than by the time-out, is returned as it stands.
TEST(CHttpComms, BodyEndingEarlyAtCloseIsKept)
{
    RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"short\":1}", std::chrono::milliseconds(0));
    CHttpComms comms = client(server.port());
    std::string response;
    EXPECT_TRUE(comms.exchange("{}", response));
    EXPECT_EQ(response, "{\"short\":1}");
}

// A 4096-byte body against a 1024-byte cap fails with TooLarge and leaves none of the body in
// response.
TEST(CHttpComms, RefusesRepliesAboveTheLimit)
{
    TestHttpServer server([](const TestHttpServer::Request&) {
        return TestHttpServer::Answer{200, std::string(4096, 'x')};
    });
    CHttpComms comms = client(server.port());
    comms.maxReplyBytes = 1024;
    std::string response;
    EXPECT_FALSE(comms.exchange("{}", response));
    EXPECT_TRUE(response.empty());
    EXPECT_EQ(comms.lastFailure(), CHttpComms::Failure::TooLarge);
}

// The same table the Windows backend runs against its own loopback server.
class CHttpCommsRawReply : public ::testing::TestWithParam<RawReplyCase> {};

TEST_P(CHttpCommsRawReply, ResultBodyStatusAndTrace)
{
    const RawReplyCase& c = GetParam();
    std::mutex traceMutex;
    std::string traced;
    // The sink appends every traced line to traced under traceMutex and returns the sink it
    // replaced, which is restored at the end.
    base::TraceSink previous = base::setTraceSink([&](std::string_view line) {
        std::lock_guard lock(traceMutex);
        traced += line;
    });
    {
        // The inner scope destroys comms and joins the server's thread before the old sink comes
        // back.
        RawServer server(c.reply, std::chrono::milliseconds(c.holdMs));
        CHttpComms comms(ServiceAddress{"127.0.0.1", server.port()});
        comms.timeout = std::chrono::milliseconds(c.timeoutMs);
        comms.maxReplyBytes = c.maxReplyBytes;
        std::string response = "stale";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(comms.exchange("{}", response), c.result);
        // Every row must finish within four times its own time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.timeoutMs) * 4);
        EXPECT_EQ(response, c.body);
        EXPECT_EQ(comms.lastFailure(), c.failure);
        EXPECT_EQ(comms.lastStatus(), c.status);
    }
    base::setTraceSink(previous);
    // c.trace need only appear somewhere in the captured text; on failure the whole trace is
    // printed.
    EXPECT_NE(traced.find(c.trace), std::string::npos) << traced;
}

INSTANTIATE_TEST_SUITE_P(Cases, CHttpCommsRawReply, ::testing::ValuesIn(rawReplyCases()),
                         [](const auto& info) { return std::string(info.param.label); });

} // namespace
