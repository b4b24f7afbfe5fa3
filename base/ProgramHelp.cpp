/*
 * Prints the generated help text, or the name and version, for a lone standard option, and writes
 * usage errors to standard error.
 */
#include "base/ProgramHelp.h"

#include <cstdio>
#include <string>

namespace base {

std::optional<int> answerStandardOptions(int argc, char** argv)
{
    if (argc != 2)
        return std::nullopt;
    const std::string_view arg = argv[1];
    const ProgramHelp& help = programHelp();
    if (arg == "--help" || arg == "-h") {
        std::fputs(help.text, stdout);
        return 0;
    }
    if (arg == "--version") {
        std::printf("%s %s\n", help.name, help.version);
        return 0;
    }
    return std::nullopt;
}

int usageError(std::string_view message)
{
    const ProgramHelp& help = programHelp();
    // %.*s prints the message by its length, since a string_view need not end in a NUL.
    std::fprintf(stderr, "%s: %.*s\n%s", help.name, static_cast<int>(message.size()), message.data(), help.usage);
    std::fprintf(stderr, "Try '%s --help' for more.\n", help.name);
    return 1;
}

} // namespace base
