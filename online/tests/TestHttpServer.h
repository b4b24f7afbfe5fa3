#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace online {

// A real HTTP server on a free loopback port for exchange tests. Each
// request is answered by the responder and recorded.
class TestHttpServer {
public:
    enum class Length { Declared, Chunked, DeclaredZero };
    struct Answer {
        int status = 200;
        std::string body;
        Length length = Length::Declared;
        int delayMs = 0;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string body;
        bool hasContentType = false;
        bool hasAcceptEncoding = false;
    };
    using Responder = std::function<Answer(const Request&)>;

    explicit TestHttpServer(Responder responder);
    ~TestHttpServer();

    uint16_t port() const;
    // Stops answering and ends the server's threads (also done on destruction).
    void stop();
    std::vector<Request> requests() const;
    // Waits until at least `count` requests have arrived (the handler may
    // still be answering the last one); false when `timeout` passed first.
    bool waitForRequests(size_t count, std::chrono::milliseconds timeout) const;
    void setResponder(Responder responder);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A loopback port with nothing listening on it.
uint16_t unusedLoopbackPort();

} // namespace online
