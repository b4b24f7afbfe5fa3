/*
 * Turns the text of one service reply into the model picture and logo, the status picture and
 * message, update and help-link records, and the next request and close paths. readReply copies
 * the text so it can be parsed in place from its first "{" into an arena whose size is capped by
 * the text's length. walk then visits the tree depth-first, and visit fills the outputs held in
 * ReplyTargets. Each record is charged against the memory the tree left unused, and running out
 * sets overBudget, which ends the walk. The two path and URL checks share hasControlCharacter.
 */
#include "base/Trace.h"
#include "online/JsonReader.h"
#include "online/ServiceReply.h"

#include <cctype>
#include <cstring>
#include <memory>
#include <string_view>

namespace online {

namespace {

bool named(const JsonNode* node, const char* key)
{
    // A node without a name, such as an array element or the root, never matches any key.
    return node->name && std::strcmp(node->name, key) == 0;
}

const char* stringMember(const JsonNode* node, const char* key)
{
    // Only a string node of that name yields text, so a number or object under a known key is
    // ignored: "message":5 leaves the message as it was.
    return node->type == JsonType::String && named(node, key) ? node->stringValue : nullptr;
}

void hexDecodeInto(const char* text, Bytes& out)
{
    hexDecode(std::string_view(text), out);
}

// Makes two passes over the element's members. The first picks the record from "type", and a later
// known type replaces an earlier one. The second pass fills the record, so members may come before
// "type" in the text. An element with no known type gives nullptr and is skipped.
std::unique_ptr<CQuorvaneUpdate> buildUpdate(const JsonNode* element)
{
    std::unique_ptr<CQuorvaneUpdate> record;
    for (const JsonNode* m = element->firstChild; m; m = m->nextSibling) {
        if (const char* type = stringMember(m, "type")) {
            if (auto made = makeUpdateForType(type))
                record = std::move(made);
        }
    }
    if (!record)
        return nullptr;
    for (const JsonNode* m = element->firstChild; m; m = m->nextSibling) {
        if (const char* data = stringMember(m, "fileData")) {
            hexDecodeInto(data, record->bytes);
        } else if (const char* message = stringMember(m, "message")) {
            record->message = message;
        } else if (const char* mandatory = stringMember(m, "mandatory")) {
            // Any text other than exactly "0" counts as mandatory, so "1", "yes" and "" all set
            // the flag, while a number value is ignored.
            record->mandatory = std::strcmp(mandatory, "0") != 0;
        } else if (m->type == JsonType::Float && named(m, "version")) {
            if (auto* firmware = dynamic_cast<CQuorvaneFirmwareUpdate*>(record.get())) {
                firmware->version = m->floatValue;
            }
        }
    }
    return record;
}

// Holds the references one reply fills plus the record allowance. Once overBudget is set, the walk
// stops at the next node.
struct ReplyTargets {
    CQuorvaneModel& model;
    CStatusContainer& status;
    UpdateList& updates;
    HelpLinkList& helpLinks;
    std::string& requestURL;
    std::string& closeURL;
    // Bytes left for records after the tree.
    size_t recordBudget = 0;
    bool overBudget = false;

    // Room for one more update or help-link record.
    bool takeRecord()
    {
        // With 300 bytes left, one record leaves 44; the next call finds 44 below 256, sets
        // overBudget and refuses.
        if (recordBudget < kReplyRecordCharge) {
            overBudget = true;
            return false;
        }
        recordBudget -= kReplyRecordCharge;
        return true;
    }
};

void takePath(const char* value, std::string& target)
{
    if (isAcceptableRequestPath(value)) {
        target = value;
        return;
    }
    base::trace("Reply names a request path that is not one; the default is kept\n");
    // Clearing the target, rather than leaving it alone, also drops a path an earlier reply named
    // into the same string.
    target.clear();
}

// Handles one named node; returns true when its children must not be
// walked (the three containers).
bool visit(const JsonNode* node, ReplyTargets& t)
{
    // Unnamed nodes do nothing themselves, but their children are still walked.
    if (!node->name)
        return false;
    if (named(node, "updates")) {
        for (const JsonNode* element = node->firstChild; element; element = element->nextSibling) {
            // Plain values and empty objects in the list are passed over, and so are elements of
            // unknown type (via buildUpdate); neither is charged.
            if (!element->hasChildren())
                continue;
            if (auto record = buildUpdate(element)) {
                // A refused charge stops the container at once, and records already pushed stay in
                // the caller's list. The lists are only appended to, never cleared here.
                if (!t.takeRecord())
                    return true;
                t.updates.push_back(std::move(record));
            }
        }
        return true;
    }
    if (named(node, "helpLinks")) {
        for (const JsonNode* element = node->firstChild; element; element = element->nextSibling) {
            if (!element->hasChildren())
                continue;
            // Every help-link element with children is charged and kept, even without a label or
            // url; the url is stored exactly as sent.
            if (!t.takeRecord())
                return true;
            auto link = std::make_unique<CQuorvaneHelpLinks>();
            for (const JsonNode* m = element->firstChild; m; m = m->nextSibling) {
                if (const char* label = stringMember(m, "label"))
                    link->label = label;
                if (const char* url = stringMember(m, "url"))
                    link->url = url;
            }
            t.helpLinks.push_back(std::move(link));
        }
        return true;
    }
    // Only the container's direct members are read, and its subtree is not walked, so a
    // "requestURL" inside "status" has no effect.
    if (named(node, "status")) {
        for (const JsonNode* m = node->firstChild; m; m = m->nextSibling) {
            if (const char* image = stringMember(m, "imageData"))
                hexDecodeInto(image, t.status.bytes);
            if (const char* message = stringMember(m, "message"))
                t.status.message = message;
        }
        return true;
    }
    // Outside the three containers these keys match at any depth: {"a":{"logoData":"00"}} still
    // fills the logo.
    if (node->type == JsonType::String) {
        if (named(node, "imageData"))
            hexDecodeInto(node->stringValue, t.model.bytes);
        else if (named(node, "logoData"))
            hexDecodeInto(node->stringValue, t.model.logo.bytes);
        else if (named(node, "requestURL"))
            takePath(node->stringValue, t.requestURL);
        else if (named(node, "closeURL"))
            takePath(node->stringValue, t.closeURL);
    }
    return false;
}

// Depth-first walk in document order over the parent links, so that deeply
// nested replies need no stack.
void walk(const JsonNode* root, ReplyTargets& targets)
{
    const JsonNode* node = root;
    // The loop also ends as soon as a record charge fails, even in the middle of the tree.
    while (node && !targets.overBudget) {
        const bool skipChildren = visit(node, targets);
        if (!skipChildren && node->firstChild) {
            node = node->firstChild;
            continue;
        }
        // After a leaf or a skipped subtree, the walk climbs until an ancestor has a next sibling.
        // Reaching the root ends it, so siblings of the root are never visited, and a root whose
        // children visit skipped ends after itself.
        while (node && node != root && !node->nextSibling)
            node = node->parent;
        if (!node || node == root)
            break;
        node = node->nextSibling;
    }
}

} // namespace

namespace {

bool hasControlCharacter(std::string_view text)
{
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x00 to 0x1F and DEL count as control characters. Bytes of 0x80 and above pass, so
        // UTF-8 text is accepted.
        if (byte < 0x20 || byte == 0x7F)
            return true;
    }
    return false;
}

} // namespace

bool isOpenableHelpLink(std::string_view url)
{
    const size_t colon = url.find(':');
    if (colon == std::string_view::npos || hasControlCharacter(url))
        return false;
    std::string scheme(url.substr(0, colon));
    for (char& c : scheme)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

bool isAcceptableRequestPath(std::string_view path)
{
    // "/next.cfm" passes; "next.cfm", "" and a 2049-byte path fail.
    return !path.empty() && path.front() == '/' && path.size() <= kMaxReplyPathBytes && !hasControlCharacter(path);
}

ReplyRead readReply(std::string_view replyText, CQuorvaneModel& model, CStatusContainer& status, UpdateList& updates,
                    HelpLinkList& helpLinks, std::string& requestURL, std::string& closeURL)
{
    // The parser works in place and needs a terminating zero, so the text is copied into a buffer
    // one byte longer than itself.
    std::unique_ptr<char[]> buffer(new char[replyText.size() + 1]);
    std::memcpy(buffer.get(), replyText.data(), replyText.size());
    buffer[replyText.size()] = '\0';

    // Text before the first "{" is skipped. With no "{" at all, the function returns success and
    // fills nothing.
    char* start = std::strchr(buffer.get(), '{');
    if (base::traceEnabled()) {
        // The trace shows the whole text, including anything before the "{".
        base::traceText(std::string_view(buffer.get(), replyText.size()));
        base::trace("\n\n");
    }
    if (!start)
        return {};

    NodeArena arena(1024);
    // Every byte or two of a text could become a node of 56 bytes; the
    // limit keeps a hostile text from costing more than its own size.
    const size_t treeBudget = replyText.size() + kReplyTreeAllowance;
    arena.setByteLimit(treeBudget);
    char* errorPos = nullptr;
    const char* errorDesc = nullptr;
    int errorLine = 0;
    JsonNode* root = ParseJson(start, &errorPos, &errorDesc, &errorLine, arena);
    if (!root) {
        if (errorDesc)
            base::trace("Reply is not valid JSON: %s at line %d\n", errorDesc, errorLine);
        // Compared as texts: the same literal may sit at two addresses (one
        // per translation unit, as in sanitizer builds).
        const std::string_view why = errorDesc ? errorDesc : "";
        // Running out of arena memory and nesting too deep both mean OverBudget; any other error,
        // or none given, means NotJson.
        const bool overBudget = why == json_errors::kOutOfMemory || why == json_errors::kTooDeep;
        return {overBudget ? ReplyFault::OverBudget : ReplyFault::NotJson};
    }
    ReplyTargets targets{model, status, updates, helpLinks, requestURL, closeURL};
    // For a 1000-byte reply whose tree took 20000 bytes, 1000 + 4194304 - 20000 = 4175304 bytes
    // are left, which is room for 16309 records at 256 each.
    targets.recordBudget = treeBudget - arena.bytesTaken();
    walk(root, targets);
    if (targets.overBudget) {
        base::trace("Reply holds more records than its size allows\n");
        return {ReplyFault::OverBudget};
    }
    return {};
}

} // namespace online
