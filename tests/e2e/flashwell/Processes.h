#pragma once
// Child processes for the end-to-end tests: a program run to its end with
// its output captured, a simulator kept running until the test ends however
// it ends, and a private scratch folder.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace fwe2e {

struct Finished {
    int exitCode = -1; // -1: still running at the limit and killed
    std::string out, err;
    std::chrono::milliseconds took{0};
};

Finished runToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(60));

class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::vector<std::uint8_t> read(const std::string& name) const;
    static std::vector<std::uint8_t> readPath(const std::string& path);

private:
    std::string path_;
};

// pedal-sim serving one pedal on a socket inside `folder`; stopped (TERM,
// then KILL) when this object goes.
class PedalSim {
public:
    PedalSim(const Scratch& folder, const std::vector<std::string>& options);
    ~PedalSim();
    PedalSim(const PedalSim&) = delete;
    PedalSim& operator=(const PedalSim&) = delete;
    bool ready() const { return ready_; }
    const std::string& socket() const { return socket_; }
    std::string hidSelector() const { return "QZ_HID=sim:" + socket_; }
    std::string control(const std::string& command) const;

private:
    std::string socket_;
    pid_t pid_ = -1;
    bool ready_ = false;
};

} // namespace fwe2e
