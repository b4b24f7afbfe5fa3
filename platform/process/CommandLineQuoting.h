#pragma once
// A Windows command line from an argument vector: every argument in
// quotation marks, with backslashes and quotation marks escaped so that the
// C runtime's parsing gives back exactly the same vector.
#include <string>
#include <vector>

namespace platform {

std::string quotedArgument(const std::string& argument);
std::string quotedCommandLine(const std::string& executable, const std::vector<std::string>& arguments);

} // namespace platform
