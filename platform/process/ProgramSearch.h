#pragma once
// Finding a program to start: beside the running executable first (an
// installed or built-together set of programs), then on PATH.
#include <optional>
#include <string>

namespace platform {

// True for a regular file this user may execute.
bool isExecutableFile(const std::string& path);

// The folder of the running executable; none when it cannot be read.
std::optional<std::string> ownExecutableFolder();

// `name` in `folder` when given and executable there, else the first
// executable `name` in the folders of PATH; none when neither has it.
std::optional<std::string> findProgram(const std::string& name, const std::optional<std::string>& folder);

} // namespace platform
