/*
 * Runs a Poco HTTP server that hands each request body to a Responder and returns its text as
 * JSON. The constructor binds the socket, records the port actually bound, and starts a server
 * whose Factory makes a new Handler per request. Handler and Factory hold references into the
 * Impl, and the destructor stops the server before the Impl is freed. Every request is logged
 * before its method is checked; logger calls share one mutex, while the responder runs unlocked on
 * up to four threads. fixedReply and catalogReply build responders that capture their data by
 * value.
 */
#include "sim/update-server/ReplyServer.h"

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>

#include <mutex>

namespace {

// Request bodies above this size are not read (the device requests are a
// few kilobytes).
constexpr std::streamsize kMaxRequestBytes = 1 << 20;

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    Handler(const ReplyServer::Responder& responder, const ReplyServer::Logger& logger, std::mutex& logMutex)
        : m_responder(responder), m_logger(logger), m_logMutex(logMutex)
    {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
        std::string body;
        // Compared against the declared Content-Length before any body is read, so an oversized
        // request is refused with 413 and an empty body.
        if (request.getContentLength64() > kMaxRequestBytes) {
            response.setStatus(Poco::Net::HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE);
            response.setContentLength(0);
            response.send();
            return;
        }
        Poco::StreamCopier::copyToString(request.stream(), body);
        {
            // The lock keeps lines from concurrent handler threads from interleaving in the
            // logger's output.
            std::lock_guard lock(m_logMutex);
            m_logger(request.getMethod(), request.getURI(), body);
        }
        // Non-POST requests have already been logged above and are refused here with 405.
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_POST) {
            const std::string text = "only POST is served\n";
            response.setStatus(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
            response.setContentLength(static_cast<std::streamsize>(text.size()));
            response.send() << text;
            return;
        }
        const std::string reply = m_responder(request.getURI(), body);
        response.setContentType("application/json");
        response.setContentLength(static_cast<std::streamsize>(reply.size()));
        response.send() << reply;
    }

private:
    // References into ReplyServer::Impl, which owns both the functions and the server that runs
    // this handler.
    const ReplyServer::Responder& m_responder;
    const ReplyServer::Logger& m_logger;
    std::mutex& m_logMutex;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Factory(const ReplyServer::Responder& responder, const ReplyServer::Logger& logger, std::mutex& logMutex)
        : m_responder(responder), m_logger(logger), m_logMutex(logMutex)
    {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
    {
        // Poco takes ownership of each handler and deletes it once the request is done.
        return new Handler(m_responder, m_logger, m_logMutex);
    }

private:
    const ReplyServer::Responder& m_responder;
    const ReplyServer::Logger& m_logger;
    std::mutex& m_logMutex;
};

} // namespace

struct ReplyServer::Impl {
    Responder responder;
    Logger logger;
    std::mutex logMutex;
    std::unique_ptr<Poco::Net::HTTPServer> server;
    uint16_t port = 0;
};

ReplyServer::ReplyServer(Options options, Responder responder, Logger logger) : m_impl(std::make_unique<Impl>())
{
    m_impl->responder = std::move(responder);
    m_impl->logger = std::move(logger);
    // Binding here, before the server starts, lets port 0 pick a free port whose number is then
    // read back from the socket.
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(options.bindAddress, options.port));
    m_impl->port = socket.address().port();
    // HTTPServer takes ownership of the params and the factory passed as raw pointers.
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(4);
    m_impl->server = std::make_unique<Poco::Net::HTTPServer>(
        new Factory(m_impl->responder, m_impl->logger, m_impl->logMutex), socket, params);
    m_impl->server->start();
}

ReplyServer::~ReplyServer()
{
    // true aborts open connections as well as stopping the accept loop, before the Impl members
    // are destroyed.
    m_impl->server->stopAll(true);
}

uint16_t ReplyServer::port() const
{
    return m_impl->port;
}

ReplyServer::Responder fixedReply(std::string text)
{
    // Ignores path and body and returns the same text for every request.
    return [text = std::move(text)](const std::string&, const std::string&) { return text; };
}

ReplyServer::Responder catalogReply(Catalog catalog)
{
    // Every request reads the one captured catalog through buildReply, which takes it by const
    // reference; the path is ignored.
    return [catalog = std::move(catalog)](const std::string&, const std::string& body) {
        return buildReply(catalog, readRequestFields(body));
    };
}
