#pragma once
// The pieces runProcess and ChildProcess share: starting a program with an
// argument vector, and turning a wait status into an outcome.
#include "platform/process/ProcessRunner.h"

#include <string>
#include <vector>

namespace platform {

// Starts the program in a session of its own (no terminal signals reach
// it); its process id, or 0 with `errorCode` set.
int spawnProcess(const std::string& executable, const std::vector<std::string>& arguments, int& errorCode);

// A wait status of waitpid, or -1 with `waitError` when waiting failed.
ProcessOutcome outcomeOfStatus(int status, int waitError);

} // namespace platform
