/*
 * Runs a Poco HTTPServer on a port the system picks on 127.0.0.1. For each request, the factory
 * builds a Handler holding the responder current at that moment and a recorder. The Handler
 * records the request before asking the responder, so waitForRequests can return while the answer
 * is still pending. One mutex guards both the responder and the request list, which the test
 * thread and the server threads share.
 */
#include "online/tests/TestHttpServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>

#include <chrono>
#include <condition_variable>
#include <thread>

namespace online {

struct TestHttpServer::Impl {
    // Mutable so that the const requests() and waitForRequests() can lock.
    mutable std::mutex mutex;
    mutable std::condition_variable arrived;
    Responder responder;
    std::vector<Request> requests;
    std::unique_ptr<Poco::Net::HTTPServer> server;
    uint16_t port = 0;
};

namespace {

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    explicit Handler(TestHttpServer::Responder responder, std::function<void(const TestHttpServer::Request&)> record)
        : m_responder(std::move(responder)), m_record(std::move(record))
    {}

    void handleRequest(Poco::Net::HTTPServerRequest& in, Poco::Net::HTTPServerResponse& out) override
    {
        TestHttpServer::Request request;
        request.method = in.getMethod();
        request.path = in.getURI();
        // The whole body is read before recording, so a recorded request carries everything that
        // was posted.
        Poco::StreamCopier::copyToString(in.stream(), request.body);
        request.hasContentType = in.has("Content-Type");
        request.hasAcceptEncoding = in.has("Accept-Encoding");
        m_record(request);
        TestHttpServer::Answer answer = m_responder(request);
        // The delay comes after recording and before anything is sent. A test can see the request
        // arrive while the client still waits and times out.
        if (answer.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayMs));
        // The responder's integer is cast straight to Poco's status enum.
        out.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.status));
        switch (answer.length) {
        case TestHttpServer::Length::Declared:
            out.setContentLength(static_cast<std::streamsize>(answer.body.size()));
            out.send() << answer.body;
            break;
        case TestHttpServer::Length::Chunked:
            out.setChunkedTransferEncoding(true);
            out.send() << answer.body;
            break;
        // DeclaredZero ignores answer.body and sends only the head, with Content-Length 0.
        case TestHttpServer::Length::DeclaredZero:
            out.setContentLength(0);
            out.send();
            break;
        }
    }

private:
    TestHttpServer::Responder m_responder;
    std::function<void(const TestHttpServer::Request&)> m_record;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Factory(std::function<TestHttpServer::Responder()> current,
            std::function<void(const TestHttpServer::Request&)> record)
        : m_current(std::move(current)), m_record(std::move(record))
    {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        // Poco owns and deletes the returned handler. Each request gets a new Handler with the
        // responder read now, so setResponder only affects later requests.
        return new Handler(m_current(), m_record);
    }

private:
    std::function<TestHttpServer::Responder()> m_current;
    std::function<void(const TestHttpServer::Request&)> m_record;
};

} // namespace

TestHttpServer::TestHttpServer(Responder responder) : m_impl(std::make_unique<Impl>())
{
    m_impl->responder = std::move(responder);
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    m_impl->port = socket.address().port();
    // The lambdas hold the raw Impl pointer. This works because the destructor stops the server
    // while m_impl still exists, and members are destroyed only after the destructor body.
    Impl* impl = m_impl.get();
    auto current = [impl] {
        std::lock_guard lock(impl->mutex);
        return impl->responder;
    };
    auto record = [impl](const Request& r) {
        {
            std::lock_guard lock(impl->mutex);
            impl->requests.push_back(r);
        }
        impl->arrived.notify_all();
    };
    auto* params = new Poco::Net::HTTPServerParams;
    // The server closes each connection after one reply, so a client cannot carry several requests
    // over one connection.
    params->setKeepAlive(false);
    // The server takes ownership of the factory and the parameters created with new here.
    m_impl->server = std::make_unique<Poco::Net::HTTPServer>(new Factory(current, record), socket, params);
    m_impl->server->start();
}

TestHttpServer::~TestHttpServer()
{
    stop();
}

void TestHttpServer::stop()
{
    if (m_impl->server)
        m_impl->server->stopAll(true);
}

uint16_t TestHttpServer::port() const
{
    return m_impl->port;
}

std::vector<TestHttpServer::Request> TestHttpServer::requests() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}

bool TestHttpServer::waitForRequests(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_impl->mutex);
    // The predicate is checked under the lock, so requests recorded before the wait began still
    // count.
    return m_impl->arrived.wait_for(lock, timeout, [&] { return m_impl->requests.size() >= count; });
}

void TestHttpServer::setResponder(Responder responder)
{
    std::lock_guard lock(m_impl->mutex);
    m_impl->responder = std::move(responder);
}

uint16_t unusedLoopbackPort()
{
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress("127.0.0.1", 0));
    return socket.address().port(); // closed again when the socket goes
}

} // namespace online
