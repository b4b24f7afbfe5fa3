/*
 * Poco backend of HttpConnection: each object owns one HTTPClientSession. post sends the request
 * and keeps the reply's body stream, and readBody or discardBody then read from that stream, so
 * either must follow a post that returned. Poco exceptions raised while sending and receiving the
 * head become HttpFailure carrying Poco's display text.
 */
#include "online/HttpConnection.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NullStream.h>
#include <Poco/StreamCopier.h>
#include <Poco/Timespan.h>

#include <istream>
#include <ostream>

namespace online {

namespace {

// Buffer of the copy that drops an unwanted body.
constexpr std::size_t kDiscardBufferBytes = 8192;

class PocoHttpConnection : public HttpConnection {
public:
    PocoHttpConnection(const std::string& host, uint16_t port, std::chrono::milliseconds timeout)
        : m_session(host, port)
    {
        // Poco's Timespan counts microseconds, so the milliseconds are multiplied by 1000; 10000
        // ms becomes 10,000,000.
        m_session.setTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(timeout.count()) * 1000));
    }

    HttpReplyHead post(const std::string& path, const std::string& body) override
    {
        try {
            Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path, Poco::Net::HTTPMessage::HTTP_1_1);
            // The body's length is declared up front, so the request carries a Content-Length and
            // the server knows where the body ends.
            request.setContentLength(static_cast<std::streamsize>(body.size()));
            std::ostream& out = m_session.sendRequest(request);
            out << body;

            // The returned stream belongs to m_session; m_body keeps a pointer to it for readBody
            // and discardBody.
            m_body = &m_session.receiveResponse(m_reply);
            HttpReplyHead head;
            head.status = static_cast<int>(m_reply.getStatus());
            head.reason = m_reply.getReason();
            if (m_reply.hasContentLength())
                head.contentLength = m_reply.getContentLength64();
            return head;
        } catch (const Poco::Exception& e) {
            throw HttpFailure(e.displayText());
        }
    }

    size_t readBody(char* into, size_t size) override
    {
        m_body->read(into, static_cast<std::streamsize>(size));
        // The stream swallows a time-out or reset in the middle of the body
        // and only sets its bad bit; a server that closes early leaves only
        // end-of-file set, and what it sent counts.
        if (m_body->bad())
            throw HttpFailure("reply body cut off");
        // gcount is what this read delivered, which is fewer than size when the server ended the
        // body early.
        return static_cast<size_t>(m_body->gcount());
    }

    void discardBody() override
    {
        try {
            Poco::NullOutputStream discard;
            // Any Poco exception during the copy is dropped, so a failure ends the discard without
            // reaching the caller.
            Poco::StreamCopier::copyStream(*m_body, discard, kDiscardBufferBytes);
        } catch (const Poco::Exception&) {
        }
    }

private:
    Poco::Net::HTTPClientSession m_session;
    Poco::Net::HTTPResponse m_reply;
    std::istream* m_body = nullptr;
};

} // namespace

std::unique_ptr<HttpConnection> openHttpConnection(const std::string& host, uint16_t port,
                                                   std::chrono::milliseconds timeout)
{
    return std::make_unique<PocoHttpConnection>(host, port, timeout);
}

} // namespace online
