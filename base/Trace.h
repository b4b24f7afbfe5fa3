#pragma once
// The one diagnostic channel of every program and tool: printf-style lines
// written to standard error, and only while the environment variable
// QZ_TRACE is 1; otherwise nothing is formatted at all. Output longer than
// the buffer is cut, never overrun. Tests may install a sink that sees every
// line whether or not QZ_TRACE is set.
#include <cstddef>
#include <functional>
#include <string_view>

namespace base {

constexpr std::size_t kTraceBufferSize = 20000;

void trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a long text unformatted (server replies may be megabytes long).
void traceText(std::string_view text);

// Formats into `buffer` of `size` bytes exactly as trace() does, cutting what
// does not fit. Returns the number of characters stored (without the NUL).
std::size_t formatTrace(char* buffer, std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// A line "start +N.N ms: what", N counted from the program's first mark
// (the first line of main): where the time from the start to the first
// painted frame goes. Formats nothing unless tracing is on.
void traceStartMark(const char* what);

// True while anyone listens: QZ_TRACE=1 or an installed sink.
bool traceEnabled();
// Re-reads QZ_TRACE (tests change it while running).
void reloadTraceSetting();

using TraceSink = std::function<void(std::string_view)>;
// Replaces the sink and returns the previous one; an empty sink removes it.
TraceSink setTraceSink(TraceSink sink);

} // namespace base
