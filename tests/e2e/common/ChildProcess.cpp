/*
 * Starts programs under test with fork and execv, each in its own process group and with standard
 * input from /dev/null. run captures standard output and error in files of a TempDir, polls
 * waitpid every 5 ms and kills the whole group at the deadline. Background keeps one child until
 * stop or its destructor reaps it. Both map a death by signal to 128 plus the signal number.
 */
#include "tests/e2e/common/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {
namespace {

// Returns the child's pid to the parent (-1 when fork fails). The child never returns: it ends in
// execv, or with code 127 when execv fails. A negative outFd or errFd leaves that stream as
// inherited.
int spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd, int errFd)
{
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Child: its own process group so that everything it starts dies with it.
    ::setpgid(0, 0);
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    if (outFd >= 0)
        ::dup2(outFd, 1);
    if (errFd >= 0)
        ::dup2(errFd, 2);
    // putenv keeps pointers into env's strings, which stay alive in the child until execv replaces
    // it.
    for (const auto& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv needs the argument array ended by a null pointer; argv[0] must be a path, since no
    // PATH search is done.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

} // namespace

RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              std::chrono::milliseconds limit)
{
    TempDir dir;
    int out = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    auto started = std::chrono::steady_clock::now();
    // Both output files are opened before the fork so the child inherits them; the parent closes
    // its copies at once.
    pid_t pid = spawn(argv, env, out, err);
    ::close(out);
    ::close(err);
    RunResult result;
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) {
            // For example, a program ended by signal 9 gives 137.
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        // Killing both the group and the pid also covers a child that has not yet made its own
        // group; exitCode stays -1.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    // Read only after the child is reaped, so all it wrote is there; the files go with dir when
    // run returns.
    result.out = readText(dir.file("out"));
    result.err = readText(dir.file("err"));
    return result;
}

Background::Background(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& logPath)
{
    // O_CLOEXEC keeps the log descriptor itself out of the program; the dup2 copies onto 1 and 2
    // lack the flag and survive execv.
    int log = logPath.empty() ? -1 : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    m_pid = spawn(argv, env, log, log);
    if (log >= 0)
        ::close(log);
}

Background::~Background()
{
    if (m_pid <= 0)
        return;
    ::kill(-m_pid, SIGTERM);
    ::kill(m_pid, SIGTERM);
    // 100 polls of 10 ms give the group about a second after SIGTERM before SIGKILL.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(-m_pid, SIGKILL);
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
}

int Background::stop(std::chrono::milliseconds limit)
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

bool Background::running()
{
    return m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0;
}

TempDir::TempDir()
{
    char pattern[] = "/tmp/qz-e2e-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    // When mkdtemp fails the path is /tmp itself, which the destructor leaves in place.
    m_path = made ? made : "/tmp";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    if (m_path != "/tmp")
        std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    std::string path = file(name);
    // Creates any folders a name with slashes implies, such as "a/b.bin".
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<std::uint8_t> TempDir::readPath(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // done is checked before the deadline, so a condition already true succeeds even with a zero
    // limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool waitForPath(const std::string& path, std::chrono::milliseconds limit)
{
    return waitUntil([&] { return std::filesystem::exists(path); }, limit);
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace e2e
