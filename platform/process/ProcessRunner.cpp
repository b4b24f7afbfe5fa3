/*
 * Starts programs on POSIX with posix_spawn and turns waitpid statuses into ProcessOutcome values.
 * spawnProcess and outcomeOfStatus are shared with ChildProcess, and runProcess joins them with a
 * blocking wait.
 */
#include "platform/process/ProcessRunner.h"

#include "platform/process/SpawnProcess.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace platform {

int spawnProcess(const std::string& executable, const std::vector<std::string>& arguments, int& errorCode)
{
    // Argument 0 is the executable path, then the arguments, then the null terminator; the
    // pointers borrow strings that outlive the posix_spawn call.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    // In a session of its own: the signals of the starter's terminal (Ctrl-C,
    // a closed terminal's hang-up) never reach it. The programs started are
    // firmware writers, which must never be cut short by accident.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, executable.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number instead of setting errno, so rc itself is the
    // errorCode.
    if (rc != 0) {
        errorCode = rc;
        return 0;
    }
    errorCode = 0;
    return pid;
}

ProcessOutcome outcomeOfStatus(int status, int waitError)
{
    ProcessOutcome outcome;
    outcome.started = true;
    // A negative status marks a failed wait; started stays true because the child did run.
    if (status < 0) {
        outcome.errorCode = waitError;
        return outcome;
    }
    // An end by signal N gives 128 + N, so SIGTERM (15) gives 143; any other status leaves
    // exitCode at -1.
    if (WIFEXITED(status))
        outcome.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        outcome.exitCode = 128 + WTERMSIG(status);
    return outcome;
}

ProcessOutcome runProcess(const std::string& executable, const std::vector<std::string>& arguments)
{
    ProcessOutcome outcome;
    const int pid = spawnProcess(executable, arguments, outcome.errorCode);
    // started stays false; spawnProcess already put the system error in outcome.errorCode.
    if (pid <= 0)
        return outcome;
    int status = 0;
    pid_t waited;
    // Waiting again after EINTR keeps a signal to this process from ending the wait early.
    do {
        waited = waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return outcomeOfStatus(waited < 0 ? -1 : status, waited < 0 ? errno : 0);
}

} // namespace platform
