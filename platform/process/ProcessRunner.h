#pragma once
#include <string>
#include <vector>

namespace platform {

// The end of a child process started with runProcess.
struct ProcessOutcome {
    bool started = false; // false: it could not be started at all
    int exitCode = -1;    // the exit status; 128 + N when signal N ended it
    int errorCode = 0;    // the system error when it could not be started
};

// Starts `executable` with the given arguments (argument 0 is the program
// name taken from `executable`; no shell is involved, so nothing in the
// arguments is interpreted), inherits the environment and the current
// directory, and waits without a time limit for it to end: for command-line
// tools. A window uses ChildProcess, which does not block its thread.
ProcessOutcome runProcess(const std::string& executable, const std::vector<std::string>& arguments);

} // namespace platform
