#pragma once
// Tempolor's diagnostics: one debug line per log call (Overview,
// conventions). Lines go to standard error while QZ_TRACE=1 (or
// TEMPOLOR_TRACE=1), and to a sink that tests install.
#include <QString>
#include <functional>
#include <string>

namespace tempolor {

using LogSink = std::function<void(const QString&)>;

// Replaces the sink; returns the previous one. A sink sees every line.
LogSink setLogSink(LogSink sink);
bool logEnabled();
void writeLogLine(const QString& line);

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
        m_text += QLatin1Char(c);
        return *this;
    }
    LogLine& operator<<(bool b)
    {
        m_text += b ? QStringLiteral("true") : QStringLiteral("false");
        return *this;
    }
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
    if (!::tempolor::logEnabled()) {                                                                                   \
    } else                                                                                                             \
        ::tempolor::LogLine()
