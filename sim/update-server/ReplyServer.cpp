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
        : responder_(responder), logger_(logger), logMutex_(logMutex) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        std::string body;
        if (request.getContentLength64() > kMaxRequestBytes) {
            response.setStatus(Poco::Net::HTTPResponse::HTTP_REQUEST_ENTITY_TOO_LARGE);
            response.setContentLength(0);
            response.send();
            return;
        }
        Poco::StreamCopier::copyToString(request.stream(), body);
        {
            std::lock_guard lock(logMutex_);
            logger_(request.getMethod(), request.getURI(), body);
        }
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_POST) {
            const std::string text = "only POST is served\n";
            response.setStatus(Poco::Net::HTTPResponse::HTTP_METHOD_NOT_ALLOWED);
            response.setContentLength(static_cast<std::streamsize>(text.size()));
            response.send() << text;
            return;
        }
        const std::string reply = responder_(request.getURI(), body);
        response.setContentType("application/json");
        response.setContentLength(static_cast<std::streamsize>(reply.size()));
        response.send() << reply;
    }

private:
    const ReplyServer::Responder& responder_;
    const ReplyServer::Logger& logger_;
    std::mutex& logMutex_;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Factory(const ReplyServer::Responder& responder, const ReplyServer::Logger& logger, std::mutex& logMutex)
        : responder_(responder), logger_(logger), logMutex_(logMutex) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        return new Handler(responder_, logger_, logMutex_);
    }

private:
    const ReplyServer::Responder& responder_;
    const ReplyServer::Logger& logger_;
    std::mutex& logMutex_;
};

}  // namespace

struct ReplyServer::Impl {
    Responder responder;
    Logger logger;
    std::mutex logMutex;
    std::unique_ptr<Poco::Net::HTTPServer> server;
    uint16_t port = 0;
};

ReplyServer::ReplyServer(Options options, Responder responder, Logger logger) : impl_(std::make_unique<Impl>()) {
    impl_->responder = std::move(responder);
    impl_->logger = std::move(logger);
    Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(options.bindAddress, options.port));
    impl_->port = socket.address().port();
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(4);
    impl_->server = std::make_unique<Poco::Net::HTTPServer>(
        new Factory(impl_->responder, impl_->logger, impl_->logMutex), socket, params);
    impl_->server->start();
}

ReplyServer::~ReplyServer() { impl_->server->stopAll(true); }

uint16_t ReplyServer::port() const { return impl_->port; }

ReplyServer::Responder fixedReply(std::string text) {
    return [text = std::move(text)](const std::string&, const std::string&) { return text; };
}

ReplyServer::Responder catalogReply(Catalog catalog) {
    return [catalog = std::move(catalog)](const std::string&, const std::string& body) {
        return buildReply(catalog, readRequestFields(body));
    };
}
