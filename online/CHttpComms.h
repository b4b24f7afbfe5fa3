#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace online {

// Where the online service listens.
struct ServiceAddress {
    std::string host;
    uint16_t port = 80;
};

// The built-in service address, used when the settings name none.
ServiceAddress defaultServiceAddress();
inline constexpr const char* kDefaultRequestPath = "/myquorvane/request.cfm";

// One HTTP/1.1 POST of a request document and its reply body. A fresh
// object serves one exchange.
class CHttpComms {
public:
    enum class Failure {
        None,
        Network,      // unresolvable host, refused, reset or timed-out connection
        Unauthorized, // status 401; the body is discarded
        EmptyReply,   // a declared content length of 0
        TooLarge,     // a declared length beyond what this client accepts
    };

    static constexpr std::chrono::milliseconds kDefaultTimeout{30000};
    // Replies are held in memory two or three times over while they are
    // read; larger ones are refused rather than exhausting memory.
    static constexpr size_t kDefaultMaxReplyBytes = 64u * 1024u * 1024u;

    CHttpComms();
    explicit CHttpComms(ServiceAddress address);
    virtual ~CHttpComms() = default;

    // Posts `body` to `path`. True when the server answered with any status
    // but 401 and nothing failed; `response` then holds the body (empty when
    // the server declared no length).
    bool exchange(const std::string& body, std::string& response);

    Failure lastFailure() const { return m_failure; }
    int lastStatus() const { return m_status; }

    std::string host;
    uint16_t port;
    std::string path;
    std::chrono::milliseconds timeout = kDefaultTimeout;
    size_t maxReplyBytes = kDefaultMaxReplyBytes;

private:
    Failure m_failure = Failure::None;
    int m_status = 0;
};

} // namespace online
