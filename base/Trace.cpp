/*
 * Formats trace lines into a per-thread buffer and sends them to the system output when QZ_TRACE
 * is 1, and to an installed sink. traceEnabled is checked first, so disabled tracing formats
 * nothing. The environment is read once and cached until reloadTraceSetting clears the cache.
 */
#include "base/Trace.h"

#include "base/EnvironmentFlag.h"
#include "base/TraceOutput.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace base {
namespace {

// Relaxed order suffices, since two threads racing on the first read at worst read the environment
// twice.
std::atomic<int> gEnvState{-1}; // -1 unknown, 0 off, 1 on
// Lets emit and traceEnabled skip the mutex while no sink is installed.
std::atomic<bool> gHasSink{false};
std::mutex gSinkMutex;
TraceSink gSink;

bool envEnabled()
{
    int state = gEnvState.load(std::memory_order_relaxed);
    if (state < 0) {
        state = environmentFlag("QZ_TRACE") ? 1 : 0;
        gEnvState.store(state, std::memory_order_relaxed);
    }
    return state == 1;
}

std::size_t formatInto(char* buffer, std::size_t size, const char* format, va_list args)
{
    if (size == 0)
        return 0;
    int n = std::vsnprintf(buffer, size, format, args);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // vsnprintf returns the full length even when it cut the text: with size 10 and a 25-character
    // line, n is 25 and 9 characters are stored.
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

void emit(std::string_view text)
{
    if (envEnabled())
        writeTraceOutput(text);
    if (gHasSink.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(gSinkMutex);
        if (gSink)
            gSink(text);
    }
}

} // namespace

void traceStartMark(const char* what)
{
    // Set on the first call even while tracing is off, so the first mark fixes time zero.
    static const auto zero = std::chrono::steady_clock::now();
    if (!traceEnabled())
        return;
    const std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - zero;
    trace("start +%.1f ms: %s\n", since.count(), what);
}

bool traceEnabled()
{
    return gHasSink.load(std::memory_order_relaxed) || envEnabled();
}

void reloadTraceSetting()
{
    gEnvState.store(-1);
}

TraceSink setTraceSink(TraceSink sink)
{
    std::lock_guard<std::mutex> lock(gSinkMutex);
    TraceSink old = std::move(gSink);
    gSink = std::move(sink);
    gHasSink.store(static_cast<bool>(gSink), std::memory_order_release);
    return old;
}

std::size_t formatTrace(char* buffer, std::size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::size_t n = formatInto(buffer, size, format, args);
    va_end(args);
    return n;
}

void trace(const char* format, ...)
{
    if (!traceEnabled())
        return;
    // thread_local: several threads (online worker, window, MIDI input) trace at once.
    thread_local char buffer[kTraceBufferSize];
    va_list args;
    va_start(args, format);
    std::size_t n = formatInto(buffer, sizeof buffer, format, args);
    va_end(args);
    emit(std::string_view(buffer, n));
}

void traceText(std::string_view text)
{
    if (traceEnabled())
        emit(text);
}

} // namespace base
