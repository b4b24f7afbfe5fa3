/*
 * Sends one POST body to the configured host, port and path and reads the reply body into a
 * string, keeping the HTTP status and a failure kind in m_status and m_failure. A 401 reply is
 * drained and reported as unauthorized. A declared length of 0 or less, or one above
 * maxReplyBytes, is refused before any byte is read. A reply without a declared length succeeds
 * with an empty response.
 */
#include "online/CHttpComms.h"

#include "online/HttpConnection.h"

#include "base/Trace.h"

#include <new>

namespace online {

namespace {

constexpr int kStatusUnauthorized = 401;

} // namespace

ServiceAddress defaultServiceAddress()
{
    return {"update.quorvane-zorada.example", 80};
}

CHttpComms::CHttpComms() : CHttpComms(defaultServiceAddress()) {}

CHttpComms::CHttpComms(ServiceAddress address)
    : host(std::move(address.host)), port(address.port), path(kDefaultRequestPath)
{}

bool CHttpComms::exchange(const std::string& body, std::string& response)
{
    // Both are reset at the start so that no result from an earlier exchange is left behind.
    m_failure = Failure::None;
    m_status = 0;
    response.clear();
    try {
        const std::unique_ptr<HttpConnection> connection = openHttpConnection(host, port, timeout);
        const HttpReplyHead reply = connection->post(path, body);
        m_status = reply.status;
        base::trace("%d %s\n", m_status, reply.reason.c_str());

        if (reply.status == kStatusUnauthorized) {
            connection->discardBody();
            m_failure = Failure::Unauthorized;
            return false;
        }
        if (reply.contentLength) {
            const int64_t declared = *reply.contentLength;
            if (declared <= 0) {
                // Nothing to read is treated as a failed exchange.
                m_failure = Failure::EmptyReply;
                return false;
            }
            if (static_cast<uint64_t>(declared) > maxReplyBytes) {
                // Refused before any of it is read.
                base::trace("Reply of %lld bytes refused\n", static_cast<long long>(declared));
                m_failure = Failure::TooLarge;
                return false;
            }
            // Read straight into the reply text: one buffer of the declared size.
            response.resize(static_cast<size_t>(declared));
            try {
                // readBody may return fewer bytes than were declared; the string is shrunk to the
                // count it returns.
                response.resize(connection->readBody(response.data(), response.size()));
            } catch (const HttpFailure&) {
                // A body cut short by a time-out or reset is no answer.
                response.clear();
                // The rethrow reaches the outer handler, which reports the failure as Network.
                throw;
            }
        }
        return true;
    } catch (const HttpFailure& e) {
        base::trace("Exception: %s\n", e.what());
    } catch (const std::bad_alloc&) {
        base::trace("Exception: out of memory\n");
        // A failed allocation, for example while sizing the buffer to the declared length, is
        // reported as TooLarge.
        m_failure = Failure::TooLarge;
        return false;
    } catch (const std::exception& e) {
        base::trace("Exception: %s\n", e.what());
    }
    m_failure = Failure::Network;
    return false;
}

} // namespace online
