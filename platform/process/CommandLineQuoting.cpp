#include "platform/process/CommandLineQuoting.h"

namespace platform {

std::string quotedArgument(const std::string& argument)
{
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quotation mark are doubled and the mark
        // escaped; elsewhere they stand for themselves.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Before the closing mark they are doubled, or it would be escaped.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string quotedCommandLine(const std::string& executable, const std::vector<std::string>& arguments)
{
    std::string line = quotedArgument(executable);
    for (const std::string& argument : arguments)
        line += " " + quotedArgument(argument);
    return line;
}

} // namespace platform
