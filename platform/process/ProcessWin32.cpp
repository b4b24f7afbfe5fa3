// Starting programs on Windows: CreateProcessA with a quoted command line,
// in a process group of their own and without the starter's console, so
// that a Ctrl-C or a closed console never cuts a firmware writer short.
#include "platform/paths/Win32Errors.h"
#include "platform/process/ChildProcess.h"
#include "platform/process/CommandLineQuoting.h"
#include "platform/process/ProcessRunner.h"

#include <windows.h>

namespace platform {

// Both handles belong to the ChildProcess and are closed in its destructor, after the watcher has
// been joined.
struct ChildProcess::Native {
    HANDLE process = nullptr;
    // A manual-reset event created not signalled, so once set it stays set for the watcher.
    HANDLE stop = nullptr; // set to end the watcher's wait
};

namespace {

// The process handle, or null with `errorCode` set.
HANDLE startProcess(const std::string& executable, const std::vector<std::string>& arguments, DWORD flags,
                    int& errorCode, int& pid)
{
    // commandLine.data() supplies the writable character buffer that CreateProcessA takes.
    std::string commandLine = quotedCommandLine(executable, arguments);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The executable is given as the application name, so no search takes place; handles are not
    // inherited, and the null environment and folder make the child inherit this process's.
    if (!::CreateProcessA(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags, nullptr, nullptr,
                          &startup, &info)) {
        errorCode = errnoFromWin32(::GetLastError());
        return nullptr;
    }
    ::CloseHandle(info.hThread);
    errorCode = 0;
    pid = static_cast<int>(info.dwProcessId);
    return info.hProcess;
}

ProcessOutcome outcomeOf(HANDLE process)
{
    ProcessOutcome outcome;
    outcome.started = true;
    DWORD code = 0;
    // The DWORD exit code is cast to int, so codes above INT_MAX come out negative.
    if (::GetExitCodeProcess(process, &code))
        outcome.exitCode = static_cast<int>(code);
    else
        outcome.errorCode = errnoFromWin32(::GetLastError());
    return outcome;
}

} // namespace

// A command-line tool waits for its child in its own console.
ProcessOutcome runProcess(const std::string& executable, const std::vector<std::string>& arguments)
{
    ProcessOutcome outcome;
    int pid = 0;
    // Flags 0: the child shares this tool's console and process group.
    HANDLE process = startProcess(executable, arguments, 0, outcome.errorCode, pid);
    if (!process)
        return outcome;
    ::WaitForSingleObject(process, INFINITE);
    outcome = outcomeOf(process);
    ::CloseHandle(process);
    return outcome;
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::string& executable,
                                                  const std::vector<std::string>& arguments, Completion onExit,
                                                  ProcessOutcome* failure)
{
    int errorCode = 0, pid = 0;
    // A new process group keeps Ctrl-C away, and DETACHED_PROCESS gives the child no console.
    HANDLE process = startProcess(executable, arguments, CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS, errorCode, pid);
    if (!process) {
        if (failure) {
            *failure = ProcessOutcome{};
            failure->errorCode = errorCode;
        }
        return nullptr;
    }
    auto native = std::make_unique<Native>();
    native->process = process;
    native->stop = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::unique_ptr<ChildProcess> child(new ChildProcess(pid, std::move(native), std::move(onExit)));
    child->m_watcher = std::thread(&ChildProcess::watch, child.get());
    return child;
}

ChildProcess::ChildProcess(int pid, std::unique_ptr<Native> native, Completion onExit)
    : m_pid(pid), m_onExit(std::move(onExit)), m_native(std::move(native))
{}

ChildProcess::~ChildProcess()
{
    // Set before the event so that, even when the child has also ended, the watcher returns
    // without calling the completion.
    m_stopping = true;
    ::SetEvent(m_native->stop);
    if (m_watcher.joinable())
        m_watcher.join();
    ::CloseHandle(m_native->stop);
    ::CloseHandle(m_native->process);
}

void ChildProcess::watch()
{
    HANDLE handles[2] = {m_native->stop, m_native->process};
    // Index 0 is the stop event and index 1 the process. When both are signalled the lowest index
    // is reported, so a stop takes precedence over the child's end.
    const DWORD r = ::WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (m_stopping || r != WAIT_OBJECT_0 + 1)
        return;
    m_finished = true;
    // Runs on the watcher thread, at most once, because watch returns right after.
    if (m_onExit)
        m_onExit(outcomeOf(m_native->process));
}

} // namespace platform
