#pragma once
// Starting the programs under test as real processes: run to completion
// with captured output, or keep one running (a simulator) until the test
// ends, however it ends.
#include <chrono>
#include <string>
#include <vector>

namespace e2e {

struct RunResult {
    int exitCode = -1; // -1: killed at the time limit
    std::string out;
    std::string err;
};

// Runs argv[0] with the arguments and extra environment entries
// ("NAME=value"), waiting at most `limit`.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              std::chrono::milliseconds limit = std::chrono::seconds(60));

class Background {
public:
    Background(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Background(); // SIGTERM, then SIGKILL after a second
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    bool running();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
};

// A fresh temporary directory, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Waits until `path` exists (a socket being created), at most `limit`.
bool waitForPath(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace e2e
