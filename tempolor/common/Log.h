/*
 * Builds one trace line per statement: TLOG makes a temporary LogLine, each << appends text to it,
 * and its destructor writes the whole line at the end of the full expression. The macro's empty
 * if-branch with else skips building the LogLine and evaluating the operands when tracing is off.
 * It also keeps an else written after a TLOG statement bound to the caller's own if.
 */
#pragma once
// Tempolor's diagnostics: one debug line per log call, streamed together
// with << and written through the shared trace channel (base/Trace.h), so
// QZ_TRACE=1 and the trace sink of tests see them like every other line.
#include "base/Trace.h"

#include <QString>
#include <string>

namespace tempolor {

// Writes one line (a newline is added) through base::traceText.
void writeLogLine(const QString& line);

// Copying is deleted so that only one object writes a given line; a LogLine with nothing streamed
// still writes an empty line.
class LogLine {
public:
    LogLine() = default;
    ~LogLine() { writeLogLine(m_text); }
    LogLine(const LogLine&) = delete;
    LogLine& operator=(const LogLine&) = delete;

    LogLine& operator<<(const QString& s)
    {
        m_text += s;
        return *this;
    }
    LogLine& operator<<(const char* s)
    {
        m_text += QString::fromUtf8(s);
        return *this;
    }
    LogLine& operator<<(const std::string& s)
    {
        m_text += QString::fromStdString(s);
        return *this;
    }
    LogLine& operator<<(char c)
    {
        // QLatin1Char takes the byte as a Latin-1 character, so bytes above 0x7F are not read as
        // UTF-8.
        m_text += QLatin1Char(c);
        return *this;
    }
    LogLine& operator<<(bool b)
    {
        m_text += b ? QStringLiteral("true") : QStringLiteral("false");
        return *this;
    }
    // Each integer width has its own overload, so no argument is ambiguous between int and the
    // others.
    LogLine& operator<<(int v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(unsigned v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(long v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(unsigned long v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(long long v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(unsigned long long v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(double v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(float v)
    {
        m_text += QString::number(static_cast<double>(v));
        return *this;
    }
    LogLine& operator<<(unsigned short v)
    {
        m_text += QString::number(v);
        return *this;
    }
    LogLine& operator<<(short v)
    {
        m_text += QString::number(v);
        return *this;
    }
    // unsigned char is printed as a number, so byte 65 appears as "65", while char appends the
    // character itself.
    LogLine& operator<<(unsigned char v)
    {
        m_text += QString::number(v);
        return *this;
    }

private:
    QString m_text;
};

} // namespace tempolor

// Formats nothing unless someone listens.
#define TLOG                                                                                                           \
    if (!::base::traceEnabled()) {                                                                                     \
    } else                                                                                                             \
        ::tempolor::LogLine()
