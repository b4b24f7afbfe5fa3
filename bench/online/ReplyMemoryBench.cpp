// Memory taken by reading a reply into records. First the peak extra heap
// of two real-looking 4 MB replies, counted over every allocation of the
// process; then the peak resident memory of hostile replies of 1, 8 and
// 64 MiB, each read in a child process of its own: the child's resident
// level before the reply arrives is the base, and its peak while it holds
// the text and reads it, above that base, is set against the budget of
// 4 times the reply plus 8 MiB.
#include "bench/online/SampleReplies.h"
#include "online/ServiceReply.h"

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

using namespace online;

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
void* __libc_memalign(size_t, size_t);
}

namespace {
std::atomic<long long> current{0};
std::atomic<long long> peak{0};

void grew(void* p)
{
    if (!p)
        return;
    long long now = current += static_cast<long long>(malloc_usable_size(p));
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}
void shrinking(void* p)
{
    if (p)
        current -= static_cast<long long>(malloc_usable_size(p));
}
} // namespace

extern "C" {
void* malloc(size_t n)
{
    void* p = __libc_malloc(n);
    grew(p);
    return p;
}
void* calloc(size_t n, size_t m)
{
    void* p = __libc_calloc(n, m);
    grew(p);
    return p;
}
void* realloc(void* old, size_t n)
{
    shrinking(old);
    void* p = __libc_realloc(old, n);
    grew(p ? p : (n ? old : nullptr));
    return p;
}
void free(void* p)
{
    shrinking(p);
    __libc_free(p);
}
void* aligned_alloc(size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    grew(p);
    return p;
}
int posix_memalign(void** out, size_t alignment, size_t n)
{
    void* p = __libc_memalign(alignment, n);
    if (!p)
        return 12;
    grew(p);
    *out = p;
    return 0;
}
}

namespace {

constexpr double kBudgetRatio = 4.0;
constexpr long long kBudgetAllowance = 8ll << 20;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long statusBytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0 && line.size() > length && line[length] == ':')
            return std::atoll(line.c_str() + length + 1) * 1024;
    }
    return -1;
}

struct Shape {
    const char* name;
    // A reply of about `size` bytes.
    std::function<std::string(size_t)> make;
};

std::string repeated(const char* head, const char* unit, const char* tail, size_t size)
{
    std::string text = head;
    const size_t unitLength = std::strlen(unit);
    text.reserve(size + std::strlen(tail));
    while (text.size() + unitLength + std::strlen(tail) <= size)
        text += unit;
    text += tail;
    return text;
}

const Shape kShapes[] = {
    {"deep arrays", [](size_t n) { return "{\"a\":" + std::string(n - 6, '[') + "]}"; }},
    {"deep objects", [](size_t n) { return repeated("{\"a\":", "{\"a\":", "1}", n); }},
    {"many tiny members", [](size_t n) { return repeated("{\"a\":[", "1,", "1]}", n); }},
    {"many empty arrays", [](size_t n) { return repeated("{\"a\":[", "[],", "[]]}", n); }},
    {"many tiny updates", [](size_t n) { return repeated("{\"updates\":[", "{\"type\":\"notice\"},", "{}]}", n); }},
    {"long string", [](size_t n) { return repeated("{\"status\":{\"message\":\"", "a", "\"}}", n); }},
    {"many escapes", [](size_t n) { return repeated("{\"status\":{\"message\":\"", "\\n", "\"}}", n); }},
    {"long hex image", [](size_t n) { return repeated("{\"imageData\":\"", "4d", "\"}", n); }},
};

// Runs in a process of its own (started afresh, so that no memory freed
// earlier hides the peak): prints the peak resident memory above the level
// before the reply, the reply's size and how the read ended.
int measure(const Shape& shape, size_t size)
{
    const long long base = statusBytes("VmRSS");
    // Restarts the peak count at the present level.
    std::ofstream("/proc/self/clear_refs") << "5";
    const std::string text = shape.make(size);
    ServiceReply reply;
    std::string requestURL, closeURL;
    const ReplyRead read = readReply(text, reply, requestURL, closeURL);
    const long long peak = statusBytes("VmHWM");
    std::printf("%lld %zu %d\n", peak - base, text.size(), static_cast<int>(read.fault));
    return 0;
}

const char* faultName(long long fault)
{
    switch (static_cast<ReplyFault>(fault)) {
    case ReplyFault::None:
        return "read";
    case ReplyFault::NotJson:
        return "not JSON";
    case ReplyFault::OverBudget:
        return "over budget";
    }
    return "?";
}

bool residentTable()
{
    std::printf("\nPeak resident memory above the level before the reply (budget %.0fx the reply + %lld MiB)\n",
                kBudgetRatio, kBudgetAllowance >> 20);
    std::printf("%-18s %8s %12s %8s %12s  %s\n", "shape", "reply", "peak extra", "ratio", "outcome", "within");
    bool allWithin = true;
    char path[4096] = {};
    if (readlink("/proc/self/exe", path, sizeof path - 1) <= 0)
        return false;
    const std::string self = path;
    for (const Shape& shape : kShapes) {
        for (size_t mib : {1u, 8u, 64u}) {
            const std::string command =
                self + " --measure " + std::to_string(&shape - kShapes) + " " + std::to_string(mib << 20);
            long long figures[3] = {};
            FILE* child = popen(command.c_str(), "r");
            const bool got = child && std::fscanf(child, "%lld %lld %lld", &figures[0], &figures[1], &figures[2]) == 3;
            if (child)
                pclose(child);
            if (!got) {
                std::printf("%-18s %5zu MiB  the measuring process ended without figures\n", shape.name, mib);
                allWithin = false;
                continue;
            }
            const double size = static_cast<double>(figures[1]);
            const bool within = figures[0] <= kBudgetRatio * size + kBudgetAllowance;
            allWithin = allWithin && within;
            std::printf("%-18s %5zu MiB %9.1f MiB %7.2fx %12s  %s\n", shape.name, mib, figures[0] / 1048576.0,
                        figures[0] / size, faultName(figures[2]), within ? "yes" : "NO");
        }
    }
    std::printf("every shape within its budget: %s\n", allWithin ? "yes" : "NO");
    return allWithin;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--measure") == 0)
        return measure(kShapes[std::atoi(argv[2])], std::strtoull(argv[3], nullptr, 10));
    for (int shape = 0; shape < 2; ++shape) {
        const std::string text = shape == 0 ? replyWithLargeFileData(4u << 20) : replyWithManySmallUpdates(4u << 20);
        const long long before = current.load();
        peak.store(before);
        {
            ServiceReply reply;
            std::string requestURL, closeURL;
            if (!readReply(text, reply, requestURL, closeURL))
                std::printf("over budget: ");
            else if (reply.updates.empty())
                std::printf("no records: ");
        }
        const long long extra = peak.load() - before;
        std::printf("%s: reply %.2f MB, peak extra memory %.2f MB = %.2fx the reply (limit 3.00x)\n",
                    shape == 0 ? "4 MB reply, hex fileData" : "4 MB reply, many small updates", text.size() / 1e6,
                    extra / 1e6, static_cast<double>(extra) / text.size());
    }
    return residentTable() ? 0 : 1;
}
