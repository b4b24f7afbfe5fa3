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

// How reading a reply ended. A reply over budget is one whose tree would
// take more memory than its text allows (see readReply) or that nests
// deeper than kMaxJsonNesting: the network handed over more than any real
// reply holds, and the exchange counts as failed.
enum class ReplyFault { None, NotJson, OverBudget };

struct ReplyRead {
    ReplyFault fault = ReplyFault::None;
    explicit operator bool() const { return fault == ReplyFault::None; }
};

// The tree of one reply and its update and help-link records may take the
// reply's size plus this much; real replies use a small part of it.
inline constexpr size_t kReplyTreeAllowance = size_t{4} << 20;
// What one update or help-link record is charged against that budget (the
// record, its list entry and its heap blocks).
inline constexpr size_t kReplyRecordCharge = 256;
// A request or close URL longer than this is not taken from a reply.
inline constexpr size_t kMaxReplyPathBytes = 2048;

// Reads a reply text into the given objects. A text without any "{" is
// accepted with nothing filled; a JSON error gives NotJson. Keys found
// outside the updates, help-link and status containers may replace the
// request and close URL texts: a value that is not a path (a "/" first, no
// control characters, at most kMaxReplyPathBytes) empties the text, which
// means the default request path and no close call. The memory taken above
// the text stays below about three times its size plus kReplyTreeAllowance:
// a copy to read in place, the tree and records, the decoded payloads.
ReplyRead readReply(std::string_view replyText, CQuorvaneModel& model, CStatusContainer& status, UpdateList& updates,
                    HelpLinkList& helpLinks, std::string& requestURL, std::string& closeURL);

inline ReplyRead readReply(std::string_view replyText, ServiceReply& reply, std::string& requestURL,
                           std::string& closeURL)
{
    return readReply(replyText, reply.model, reply.status, reply.updates, reply.helpLinks, requestURL, closeURL);
}

// A help link that may be opened: an http, https or mailto URL (the scheme
// in any case) without control characters. Anything else a server sends
// (file, javascript, a program's own scheme) is never handed to the desktop.
bool isOpenableHelpLink(std::string_view url);

// A request path the service may name: "/" first, no control characters,
// at most kMaxReplyPathBytes.
bool isAcceptableRequestPath(std::string_view path);

} // namespace online
