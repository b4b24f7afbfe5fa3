#pragma once

#include "online/UpdateRecords.h"

#include <string>
#include <string_view>

namespace online {

// What one reply of the online service becomes.
struct ServiceReply {
    UpdateList updates;
    HelpLinkList helpLinks;
    CQuorvaneModel model;
    CStatusContainer status;
};

// A reply as it travels from the online worker to the window thread.
struct QueuedReply {
    static constexpr int kServiceReply = 0;
    int kind = kServiceReply;
    ServiceReply reply;
};

// Reads a reply text into the given objects. A text without any "{" is
// accepted with nothing filled; a JSON error returns false. Keys found
// outside the updates, help-link and status containers may replace the
// request and close URL texts.
bool readReply(std::string_view replyText, CQuorvaneModel& model, CStatusContainer& status, UpdateList& updates,
               HelpLinkList& helpLinks, std::string& requestURL, std::string& closeURL);

inline bool readReply(std::string_view replyText, ServiceReply& reply, std::string& requestURL, std::string& closeURL)
{
    return readReply(replyText, reply.model, reply.status, reply.updates, reply.helpLinks, requestURL, closeURL);
}

} // namespace online
