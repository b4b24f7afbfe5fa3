/*
 * Writes diagnostic text to standard error, gated by a switch read once from the environment.
 */
#include "online/Diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

bool onlineTraceEnabled() {
    // Read on the first call only; later changes to QZ_TRACE are not seen.
    static const bool enabled = [] {
        const char* value = std::getenv("QZ_TRACE");
        return value && std::strcmp(value, "1") == 0;
    }();
    return enabled;
}

void onlineTrace(const char* format, ...) {
    if (!onlineTraceEnabled()) return;
    // vsnprintf cuts longer output to 19999 characters plus its terminator.
    char buffer[20000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    std::fputs(buffer, stderr);
}

void onlineTraceText(const char* text, unsigned long length) {
    if (!onlineTraceEnabled()) return;
    std::fwrite(text, 1, length, stderr);
}
