#include "online/CHttpComms.h"

#include "base/Trace.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/NullStream.h>
#include <Poco/StreamCopier.h>
#include <Poco/Timespan.h>

#include <istream>
#include <new>
#include <ostream>

namespace online {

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
    m_failure = Failure::None;
    m_status = 0;
    response.clear();
    try {
        Poco::Net::HTTPClientSession session(host, port);
        session.setTimeout(Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(timeout.count()) * 1000));
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_POST, path, Poco::Net::HTTPMessage::HTTP_1_1);
        response.clear();
        request.setContentLength(static_cast<std::streamsize>(body.size()));
        std::ostream& out = session.sendRequest(request);
        out << body;

        Poco::Net::HTTPResponse reply;
        std::istream& in = session.receiveResponse(reply);
        m_status = static_cast<int>(reply.getStatus());
        base::trace("%d %s\n", m_status, reply.getReason().c_str());

        if (reply.getStatus() == Poco::Net::HTTPResponse::HTTP_UNAUTHORIZED) {
            Poco::NullOutputStream discard;
            Poco::StreamCopier::copyStream(in, discard, 8192);
            m_failure = Failure::Unauthorized;
            return false;
        }
        if (reply.hasContentLength()) {
            const auto declared = reply.getContentLength64();
            if (declared <= 0) {
                // Nothing to read is treated as a failed exchange.
                m_failure = Failure::EmptyReply;
                return false;
            }
            if (static_cast<uint64_t>(declared) > maxReplyBytes) {
                base::trace("Reply of %lld bytes refused\n", static_cast<long long>(declared));
                m_failure = Failure::TooLarge;
                return false;
            }
            // Read straight into the reply text: one buffer of the declared size.
            response.resize(static_cast<size_t>(declared));
            in.read(response.data(), static_cast<std::streamsize>(declared));
            response.resize(static_cast<size_t>(in.gcount()));
            // The stream swallows a time-out or reset in the middle of the
            // body; a body cut short that way is no answer. A server that
            // closes early leaves only end-of-file set and its text counts.
            if (in.bad()) {
                base::trace("Exception: reply body cut off\n");
                m_failure = Failure::Network;
                return false;
            }
        }
        return true;
    } catch (const Poco::Exception& e) {
        base::trace("Exception: %s\n", e.displayText().c_str());
    } catch (const std::bad_alloc&) {
        base::trace("Exception: out of memory\n");
        m_failure = Failure::TooLarge;
        return false;
    } catch (const std::exception& e) {
        base::trace("Exception: %s\n", e.what());
    }
    m_failure = Failure::Network;
    return false;
}

} // namespace online
