#include "base/TraceOutput.h"

#include <io.h>
#include <string>
#include <windows.h>

namespace base {

// The debugger's channel (what a developer watches on Windows) and standard
// error (what a console or a test captures).
void writeTraceOutput(std::string_view text)
{
    const std::string line(text);
    ::OutputDebugStringA(line.c_str());
    std::size_t done = 0;
    while (done < line.size()) {
        const int n = ::_write(2, line.data() + done, static_cast<unsigned>(line.size() - done));
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace base
