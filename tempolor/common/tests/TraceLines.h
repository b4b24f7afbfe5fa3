#pragma once
// A trace sink for tests: collects each line written through base::trace,
// without its newline.
#include "base/Trace.h"

#include <QString>
#include <vector>

namespace tempolor {

inline base::TraceSink collectLines(std::vector<QString>& lines)
{
    return [&lines](std::string_view text) {
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        lines.push_back(QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())));
    };
}

} // namespace tempolor
