/*
 * Converts the line to local 8-bit text, appends a newline and passes it to base::traceText.
 */
#include "tempolor/common/Log.h"

namespace tempolor {

void writeLogLine(const QString& line)
{
    QByteArray bytes = line.toLocal8Bit();
    bytes.append('\n');
    base::traceText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace tempolor
