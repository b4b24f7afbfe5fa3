/*
 * Runs child programs for the end-to-end tests with fork and execv. runToEnd sends a program's
 * standard output and error to files in a fresh Scratch folder, waits up to a limit, and stops the
 * program if it is still running; it returns both texts with the exit code and the elapsed time.
 * Scratch owns a mkdtemp folder that is removed, with everything in it, on destruction. PedalSim
 * starts the simulator the same way, waits for its socket, and in its destructor stops it with
 * SIGTERM, then SIGKILL. The runner, stop and PedalSim all wait through waitUntil.
 */
#include "Processes.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fwe2e {
namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int outFd, int errFd)
{
    // The parent gets the child's pid back at once; everything below runs only in the child.
    pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // Standard input is /dev/null, so a child that reads it sees end of file instead of waiting
    // for input.
    int devnull = ::open("/dev/null", O_RDONLY);
    ::dup2(devnull, 0);
    ::dup2(outFd, 1);
    ::dup2(errFd, 2);
    // putenv keeps the pointer rather than copying the text; the strings stay alive here because
    // the child either replaces itself through execv or exits.
    for (const auto& e : env)
        ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // execv needs the null-terminated array and does not search PATH, so argv[0] must be a path;
    // if it fails, the child ends with 127 through _exit.
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// Waits for the child until `deadline`; -1 when it is still running.
int waitUntil(pid_t pid, Clock::time_point deadline)
{
    for (;;) {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child still runs, so the loop keeps polling
        // every 10 ms.
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // A death by signal is reported as 128 plus the signal number, e.g. SIGKILL (9) gives 137.
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0)
            return -2;
        if (Clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void stop(pid_t pid)
{
    ::kill(pid, SIGTERM);
    // After SIGKILL, the second wait reaps the child so that it does not stay behind as a zombie.
    if (waitUntil(pid, Clock::now() + std::chrono::seconds(3)) == -1) {
        ::kill(pid, SIGKILL);
        waitUntil(pid, Clock::now() + std::chrono::seconds(3));
    }
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

Finished runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                  std::chrono::milliseconds limit)
{
    Scratch capture;
    std::string outPath = capture.file("out"), errPath = capture.file("err");
    // O_CLOEXEC closes these descriptors at exec, but the copies that dup2 makes on 1 and 2 do not
    // carry the flag, so only standard output and error reach the program.
    int outFd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int errFd = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto start = Clock::now();
    pid_t pid = spawn(argv, env, outFd, errFd);
    ::close(outFd);
    ::close(errFd);
    Finished f;
    // The limit counts from just before the fork, and took covers the whole run, including any
    // stop.
    f.exitCode = waitUntil(pid, start + limit);
    if (f.exitCode == -1)
        stop(pid);
    f.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    // The files are read only after the child has ended or been stopped, so they hold all of its
    // output.
    f.out = slurp(outPath);
    f.err = slurp(errPath);
    return f;
}

Scratch::Scratch()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "flashwell-e2e-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place; if it fails, path_ stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

Scratch::~Scratch()
{
    // The error_code overload of remove_all keeps the destructor from throwing.
    std::error_code ignored;
    if (!path_.empty())
        std::filesystem::remove_all(path_, ignored);
}

std::string Scratch::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const
{
    std::string path = file(name);
    // Missing parent folders are created, so a name such as "sub/x.bin" works.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::vector<std::uint8_t> Scratch::read(const std::string& name) const
{
    return readPath(file(name));
}

std::vector<std::uint8_t> Scratch::readPath(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

PedalSim::PedalSim(const Scratch& folder, const std::vector<std::string>& options)
    : socket_(folder.file("pedal.sock"))
{
    std::vector<std::string> argv{PEDAL_SIM, "--socket", socket_};
    argv.insert(argv.end(), options.begin(), options.end());
    // Standard output and error share one log file.
    int logFd = ::open(folder.file("pedal-sim.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = spawn(argv, {}, logFd, logFd);
    ::close(logFd);
    auto deadline = Clock::now() + std::chrono::seconds(5);
    struct stat st;
    while (Clock::now() < deadline) {
        if (::stat(socket_.c_str(), &st) == 0) {
            ready_ = true;
            break;
        }
        // A deadline of now checks the child once without waiting; pid_ becomes -1 so that the
        // destructor does not signal a child that has already been reaped.
        if (waitUntil(pid_, Clock::now()) != -1) { // ended: bad options
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

PedalSim::~PedalSim()
{
    if (pid_ > 0)
        stop(pid_);
}

std::string PedalSim::control(const std::string& command) const
{
    return runToEnd({PEDAL_SIM, "ctl", socket_, command}, {}, std::chrono::seconds(10)).out;
}

} // namespace fwe2e
