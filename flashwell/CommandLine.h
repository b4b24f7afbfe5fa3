#pragma once
// Flashwell's command line: "-path:" followed by the firmware file, and
// "-id:" followed by the device identity ("vid_2368&pid_8002").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace flashwell {

// The argument vector as one text, every argument wrapped in quotation
// marks, so that a path with spaces stays one token whether the program was
// started with "-path:FILE" as one argument or with the quotes inside it.
std::string joinArguments(const std::vector<std::string>& arguments);

struct CommandLineRequest {
    std::optional<std::string> path;
    std::optional<std::string> identity;
    // Both given: the update runs by itself.
    bool complete() const { return path && identity; }
};

// Finds "-path:" and "-id:"; each value is the next token after it, with the
// quotation mark as the only delimiter (leading quotation marks skipped, the
// token ending at the next one or at the end of the text).
CommandLineRequest parseCommandLine(std::string_view text);

// How a run ended, and the exit code it gives. Only a command-line update
// that succeeded exits with 0: the caller deletes the file and takes the
// pedal as updated on 0, so no other ending may give it.
enum class RunOutcome { UpdateSucceeded, UpdateFailed, Interactive, SecondInstance, StartupFailed };
int exitCodeFor(RunOutcome outcome);

} // namespace flashwell
