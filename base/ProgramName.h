#pragma once
// The running program's own name, as messages on standard error begin
// ("tunedeck: ..."): the file name it was started as, without its folder
// (and, on Windows, without ".exe").

namespace base {

const char* programShortName();

} // namespace base
