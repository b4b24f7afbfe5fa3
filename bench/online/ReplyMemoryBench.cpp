// Peak extra heap memory while a 4 MB reply is read into records, measured
// by counting every allocation of the process.
#include "bench/online/SampleReplies.h"
#include "online/ServiceReply.h"

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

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

int main()
{
    for (int shape = 0; shape < 2; ++shape) {
        const std::string text = shape == 0 ? replyWithLargeFileData(4u << 20) : replyWithManySmallUpdates(4u << 20);
        const long long before = current.load();
        peak.store(before);
        {
            ServiceReply reply;
            std::string requestURL, closeURL;
            if (!readReply(text, reply, requestURL, closeURL))
                std::printf("read failed\n");
            if (reply.updates.empty())
                std::printf("no records\n");
        }
        const long long extra = peak.load() - before;
        std::printf("%s: reply %.2f MB, peak extra memory %.2f MB = %.2fx the reply (limit 3.00x)\n",
                    shape == 0 ? "4 MB reply, hex fileData" : "4 MB reply, many small updates", text.size() / 1e6,
                    extra / 1e6, static_cast<double>(extra) / text.size());
    }
    return 0;
}
