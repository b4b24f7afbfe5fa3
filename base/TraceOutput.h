#pragma once
// Where trace lines go on this system. One call per line keeps the lines of
// different threads apart.
#include <string_view>

namespace base {

void writeTraceOutput(std::string_view text);

} // namespace base
