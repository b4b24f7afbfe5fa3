/*
 * Writes to standard error until all bytes are out, since write may take only part; an error or a
 * zero-byte write stops it.
 */
#include "base/TraceOutput.h"

#include <unistd.h>

namespace base {

void writeTraceOutput(std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace base
