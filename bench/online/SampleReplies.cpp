/*
 * Builds update-server reply texts of about a requested size for the benchmarks. One reply is a
 * single update whose fileData hex string fills most of the text. The other is a list of small
 * update objects, appended until the size is reached. Both return the whole JSON text, and neither
 * size is exact.
 */
#include "bench/online/SampleReplies.h"

#include <cstdio>

namespace {
constexpr char kHex[] = "0123456789ABCDEF";
}

std::string replyWithLargeFileData(size_t bytes)
{
    std::string text = R"({"status":{"message":"Firmware 2.1 is available"},"requestURL":"/myquorvane/request.cfm",)"
                       R"("closeURL":"/myquorvane/close.cfm","updates":[{"type":"firmware","mandatory":"0",)"
                       R"("message":"New firmware","version":2.1,"fileData":")";
    // Keeps 64 characters of slack for the closing text and clears the low bit so the hex digits
    // pair into whole bytes. With a 200-character header and bytes = 1000, that gives 736 digits;
    // at or below header + 64, no digits at all.
    const size_t hexChars = bytes > text.size() + 64 ? (bytes - text.size() - 64) & ~size_t(1) : 0;
    text.reserve(bytes + 64);
    // The fixed seed gives every call the same digits.
    unsigned x = 12345;
    for (size_t i = 0; i < hexChars; ++i) {
        x = x * 1103515245u + 12345u;
        text += kHex[(x >> 16) & 15];
    }
    text += R"("}],"helpLinks":[{"label":"Manual","url":"http://example/manual"}]})";
    return text;
}

std::string replyWithManySmallUpdates(size_t bytes)
{
    std::string text = R"({"status":{"message":""},"updates":[)";
    char item[256];
    // Stops only once the text has reached bytes, so the result overshoots by up to one item plus
    // the closing brackets.
    for (int i = 0; text.size() < bytes; ++i) {
        std::snprintf(
            item, sizeof item,
            R"(%s{"type":"%s","mandatory":"%d","message":"Update number %d \u00e9","version":%d.%d,"size":%d,"fileData":"0A0B%04X"})",
            i ? "," : "", i % 3 == 0 ? "config" : (i % 3 == 1 ? "notice" : "tempo map"), i % 2, i, i % 10, i % 7, i * 3,
            i & 0xFFFF);
        text += item;
    }
    text += R"(],"helpLinks":[]})";
    return text;
}
