#pragma once
// Replies written byte for byte as a server sends them on the wire, and what
// an exchange makes of each. Both HTTP backends run this table, each against
// a loopback server of its system, so they agree on every case.
#include "online/CHttpComms.h"

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace online {

struct RawReplyCase {
    const char* label;
    std::string reply; // status line, headers and as much of the body as is sent
    int holdMs;        // how long the server keeps the connection open afterwards, silent
    int timeoutMs;     // the client's time-out
    size_t maxReplyBytes;
    bool result;
    std::string body;
    CHttpComms::Failure failure;
    int status;        // 0: no status line was read
    std::string trace; // a line the exchange traces
};

// Failure messages name a case by its label.
inline void PrintTo(const RawReplyCase& c, std::ostream* out)
{
    *out << c.label;
}

inline std::vector<RawReplyCase> rawReplyCases()
{
    using F = CHttpComms::Failure;
    constexpr size_t kCap = CHttpComms::kDefaultMaxReplyBytes;
    return {
        {"declared_body", "HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"short\":1}", 0, 2000, kCap, true,
         "{\"short\":1}", F::None, 200, "200 OK\n"},
        {"server_error_html", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 17\r\n\r\n<html>oops</html>", 0,
         2000, kCap, true, "<html>oops</html>", F::None, 500, "500 Internal Server Error\n"},
        {"unauthorized_body_discarded", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 6\r\n\r\ndenied", 0, 2000, kCap,
         false, "", F::Unauthorized, 401, "401 Unauthorized\n"},
        // Answered as it stands: no credentials are offered for a challenge.
        {"unauthorized_challenge_not_answered",
         "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic realm=\"service\"\r\n"
         "Content-Length: 6\r\n\r\ndenied",
         0, 2000, kCap, false, "", F::Unauthorized, 401, "401 Unauthorized\n"},
        {"redirect_not_followed",
         "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/elsewhere\r\nContent-Length: 5\r\n\r\nmoved", 0, 2000,
         kCap, true, "moved", F::None, 302, "302 Found\n"},
        {"declared_zero", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 0, 2000, kCap, false, "", F::EmptyReply, 200,
         "200 OK\n"},
        {"chunked_not_read", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\n{\"a\":1}\r\n0\r\n\r\n", 0,
         2000, kCap, true, "", F::None, 200, "200 OK\n"},
        {"undeclared_ending_at_close_not_read", "HTTP/1.1 200 OK\r\n\r\n{\"a\":1}", 0, 2000, kCap, true, "", F::None,
         200, "200 OK\n"},
        // The body is never sent: reading it would end in a time-out.
        {"declared_beyond_cap_refused_unread", "HTTP/1.1 200 OK\r\nContent-Length: 5000000\r\n\r\n", 2000, 500, 1024,
         false, "", F::TooLarge, 200, "Reply of 5000000 bytes refused\n"},
        {"declared_at_cap_read", "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n{\"sixteen\":\"16\"}", 0, 2000, 16, true,
         "{\"sixteen\":\"16\"}", F::None, 200, "200 OK\n"},
        {"body_cut_off_by_time_out", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"partial\":", 1500, 300, kCap,
         false, "", F::Network, 200, "Exception: reply body cut off"},
        {"body_ending_early_at_close", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"short\":1}", 0, 2000, kCap,
         true, "{\"short\":1}", F::None, 200, "200 OK\n"},
        {"head_cut_off_at_close", "HTTP/1.1 200 OK\r\nContent-Le", 0, 2000, kCap, false, "", F::Network, 0,
         "Exception: "},
        {"never_answered", "", 1500, 300, kCap, false, "", F::Network, 0, "Exception: "},
    };
}

} // namespace online
