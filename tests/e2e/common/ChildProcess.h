#pragma once
// Starting the programs under test as real processes: run to completion
// with captured output, or keep one running (a simulator) until the test
// ends, however it ends.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitCode = -1; // -1: killed at the time limit
    std::string out;
    std::string err;
    std::chrono::milliseconds took{0};
};

// Runs argv[0] with the arguments and extra environment entries
// ("NAME=value"), waiting at most `limit`.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              std::chrono::milliseconds limit = std::chrono::seconds(60));

class Background {
public:
    // Output goes to `logPath` when given, otherwise to this process's.
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& logPath = {});
    ~Background(); // SIGTERM, then SIGKILL after a second
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool running();
    int pid() const { return m_pid; }
    // Sends SIGTERM to the program alone and waits at most `limit` for it to
    // end: its exit code (128 + the signal when a signal ended it), or -1
    // when it is still running (the destructor then ends it for good).
    int stop(std::chrono::milliseconds limit);

private:
    int m_pid = -1;
};

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }
    // Writes bytes to a file in the folder; returns its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::vector<std::uint8_t> read(const std::string& name) const { return readPath(file(name)); }
    static std::vector<std::uint8_t> readPath(const std::string& path);

private:
    std::string m_path;
};

// Waits until `done` answers true, looking every 10 ms, at most `limit`;
// whether it did.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Waits until `path` exists (a socket being created), at most `limit`.
bool waitForPath(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10));

// The whole content of a file (a program's log); empty when it cannot be read.
std::string readText(const std::string& path);

} // namespace e2e
