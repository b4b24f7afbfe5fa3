#pragma once
// What every program and tool says about itself: --help, --version and the
// answer to an option it does not know. The text comes from the program's
// help source (packaging/help/), which also makes its manual page.
#include <optional>
#include <string_view>

namespace base {

struct ProgramHelp {
    const char* name;
    const char* version;
    const char* usage; // the "Usage:" lines
    const char* text;  // the whole --help text
};

// Defined in each program by the source generated from its help file.
const ProgramHelp& programHelp();

// Answers --help and --version when one of them is the only argument:
// prints to standard output and gives the exit code 0. Nothing otherwise.
std::optional<int> answerStandardOptions(int argc, char** argv);

// "NAME: MESSAGE" and the usage on standard error; gives the exit code 1.
int usageError(std::string_view message);

} // namespace base
