#pragma once
// One HTTP/1.1 POST on a connection of its own, made by this system's HTTP
// library (Poco on Linux, WinHTTP on Windows). A backend only moves bytes and
// says why a step failed; what a reply means (status, length, limits) is
// decided once, in CHttpComms.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace online {

// A step of the exchange failed: the host could not be resolved or reached,
// the connection was reset or closed, or a time-out passed. The text is the
// library's own reason.
class HttpFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The status line and the length the reply declares.
struct HttpReplyHead {
    int status = 0;
    std::string reason;
    // Empty when the reply has no Content-Length (a chunked body, or one that
    // ends when the server closes the connection).
    std::optional<int64_t> contentLength;
};

class HttpConnection {
public:
    virtual ~HttpConnection() = default;

    // Connects, sends POST `path` with `body` as its content and the library's
    // standard headers only, and reads the reply up to the end of its head.
    // Redirects are not followed and no authentication is attempted.
    // Throws HttpFailure.
    virtual HttpReplyHead post(const std::string& path, const std::string& body) = 0;

    // Reads the body into `into` until `size` bytes arrived or the server
    // ended the body (closed the connection) earlier; returns how many
    // arrived. Throws HttpFailure when the connection failed or a time-out
    // passed on the way.
    virtual size_t readBody(char* into, size_t size) = 0;

    // Reads the rest of the body and drops it. A failure on the way ends it
    // quietly: nothing of the body is wanted.
    virtual void discardBody() = 0;
};

// A connection to `host`:`port`; nothing is sent before post(). Connecting,
// sending and each wait for the reply are bounded by `timeout`.
std::unique_ptr<HttpConnection> openHttpConnection(const std::string& host, uint16_t port,
                                                   std::chrono::milliseconds timeout);

} // namespace online
