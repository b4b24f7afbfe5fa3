#include "tempolor/common/Log.h"

#include <chrono>

namespace tempolor {

void writeLogLine(const QString& line)
{
    QByteArray bytes = line.toLocal8Bit();
    bytes.append('\n');
    base::traceText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

void startupMark(const char* what)
{
    static const auto zero = std::chrono::steady_clock::now();
    if (!base::traceEnabled())
        return;
    const std::chrono::duration<double, std::milli> since = std::chrono::steady_clock::now() - zero;
    base::trace("start +%.1f ms: %s\n", since.count(), what);
}

} // namespace tempolor
