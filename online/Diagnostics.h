#pragma once

// Diagnostic text of the online client (status lines of exchanges, reply
// texts, caught exceptions). Written to standard error only while the
// environment variable QZ_TRACE is 1, so tools keep their standard output.
void onlineTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Writes a long text unformatted (replies may be megabytes long).
void onlineTraceText(const char* text, unsigned long length);
bool onlineTraceEnabled();
