#include "tempolor/common/Log.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tempolor {
namespace {
std::mutex g_mutex;
LogSink g_sink;
std::atomic<bool> g_hasSink{false};

bool envTrace()
{
    static const bool on = [] {
        const char* a = std::getenv("QZ_TRACE");
        const char* b = std::getenv("TEMPOLOR_TRACE");
        return (a && std::string(a) == "1") || (b && std::string(b) == "1");
    }();
    return on;
}
} // namespace

LogSink setLogSink(LogSink sink)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    LogSink old = std::move(g_sink);
    g_sink = std::move(sink);
    g_hasSink = static_cast<bool>(g_sink);
    return old;
}

bool logEnabled()
{
    return g_hasSink.load(std::memory_order_relaxed) || envTrace();
}

void writeLogLine(const QString& line)
{
    if (envTrace()) {
        const QByteArray bytes = line.toLocal8Bit();
        std::fprintf(stderr, "%s\n", bytes.constData());
    }
    if (g_hasSink.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_sink)
            g_sink(line);
    }
}

} // namespace tempolor
