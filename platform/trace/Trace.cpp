/*
 * Printf-style tracing to standard error, switched by QZ_TRACE. traceEnabled reads the variable
 * only while the cached state is unknown, turns tracing on only for exactly "1", and
 * reloadTraceSetting resets the cache so the next call reads it again. trace and formatTrace both
 * format through formatInto, so both cut over-long output in the same way.
 */
#include "platform/trace/Trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<int> gTraceState{-1}; // -1 unknown, 0 off, 1 on

std::size_t formatInto(char* buffer, std::size_t size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the full length it wanted; with size 10 and a 25-character message, 9
    // characters and a NUL are stored and 9 is returned.
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

} // namespace

bool traceEnabled()
{
    int state = gTraceState.load(std::memory_order_relaxed);
    // Two threads reaching this at once may both read the environment; both store the same value.
    if (state < 0) {
        const char* value = std::getenv("QZ_TRACE");
        state = (value && std::strcmp(value, "1") == 0) ? 1 : 0;
        gTraceState.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

void reloadTraceSetting()
{
    gTraceState.store(-1);
}

std::size_t formatTrace(char* buffer, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::size_t n = formatInto(buffer, size, format, args);
    va_end(args);
    return n;
}

} // namespace platform

void trace(const char* format, ...)
{
    if (!platform::traceEnabled())
        return;
    // thread_local: the online worker and the window thread may trace at once.
    thread_local char buffer[platform::kTraceBufferSize];
    va_list args;
    va_start(args, format);
    std::size_t n = platform::formatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    // One write call per message keeps lines of different threads apart.
    ssize_t ignored = ::write(STDERR_FILENO, buffer, n);
    (void)ignored;
}
