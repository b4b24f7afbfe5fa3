// The in-place JSON reader against RapidJSON's in-situ parser on two reply
// shapes. Prints MB/s of both and the ratio (ours / RapidJSON).
#include "bench/online/SampleReplies.h"
#include "online/JsonReader.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace online;

namespace {

struct Result {
    double ours;
    double peer;
};

Result compare(const std::string& text, int rounds)
{
    // One extra byte holds the terminating zero that both parsers expect at the end of the text.
    std::vector<char> buffer(text.size() + 1);
    size_t sink = 0;
    double ours = 1e9, peer = 1e9;
    for (int r = 0; r < rounds; ++r) {
        // Both parsers rewrite the buffer they parse, so each one gets a fresh copy, and the
        // copying stays outside the measured lambdas.
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        // Each round times a single parse, and the lowest time over all rounds is kept for each
        // parser.
        ours = std::min(ours, bestSeconds(1, [&] {
                            // A new arena for every parse, built inside the measured lambda, so
                            // its setup is part of our time.
                            NodeArena arena(1024);
                            char* pos;
                            const char* desc;
                            int line;
                            JsonNode* root = ParseJson(buffer.data(), &pos, &desc, &line, arena);
                            if (!root)
                                std::printf("ours failed\n");
                            // sink counts successful parses, so "nothing parsed" appears only if
                            // every run of both parsers failed.
                            sink += root && root->firstChild ? 1 : 0;
                        }));
        std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
        peer = std::min(peer, bestSeconds(1, [&] {
                            rapidjson::Document doc;
                            doc.ParseInsitu(buffer.data());
                            if (doc.HasParseError())
                                std::printf("rapidjson failed\n");
                            sink += doc.IsObject() ? 1 : 0;
                        }));
    }
    if (sink == 0)
        std::printf("nothing parsed\n");
    return {ours, peer};
}

void report(const char* label, const std::string& text, int rounds)
{
    Result r = compare(text, rounds);
    const double mb = static_cast<double>(text.size()) / 1e6;
    // MB/s is the text size divided by the best time; for example 4.2 MB in 3 ms is 1400 MB/s. The
    // ratio is RapidJSON's time over ours, so 2.00 means ours took half as long.
    std::printf("%-34s %8.2f MB  ours %8.1f MB/s  rapidjson %8.1f MB/s  ratio %.2f\n", label, mb, mb / r.ours,
                mb / r.peer, r.peer / r.ours);
}

} // namespace

int main(int argc, char** argv)
{
    // An argument "large" or "small" runs one shape only (for profiling).
    const std::string only = argc > 1 ? argv[1] : "";
    // With no argument both shapes run: the large hex reply for 50 rounds and the many-updates
    // reply for 30.
    if (only.empty() || only == "large")
        report("4 MB reply, hex fileData", replyWithLargeFileData(4u << 20), 50);
    if (only.empty() || only == "small")
        report("4 MB reply, many small updates", replyWithManySmallUpdates(4u << 20), 30);
    std::printf("ratio = RapidJSON time / our time (>= 1.0: at least as fast)\n");
    return 0;
}
