#pragma once
#include <cstddef>

// printf-style diagnostics. Written to standard error, and only while the
// environment variable QZ_TRACE is 1; otherwise nothing is formatted at all.
// Output longer than the buffer is cut, never overrun.
void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace platform {

constexpr std::size_t kTraceBufferSize = 20000;

// Formats into `buffer` of `size` bytes exactly as trace() does, cutting what
// does not fit. Returns the number of characters stored (without the NUL).
std::size_t formatTrace(char* buffer, std::size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

bool traceEnabled();
// Re-reads QZ_TRACE (tests change it while running).
void reloadTraceSetting();

} // namespace platform
