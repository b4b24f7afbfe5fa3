#pragma once
// pedalctl: the tuner pedal from the command line, through the same device
// link Tunedeck uses. Exit codes: 0 success, 1 failure or bad input (one
// line on standard error), 2 no pedal connected. A pedal that is connected
// but may not be opened by this user is a failure (1), said as such.
#include "device/HidDeviceLink.h"

#include <memory>
#include <string>
#include <vector>

namespace pedalctl {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitNoDevice = 2;

// Prints "pedalctl: <message>" on standard error and returns the code.
int fail(int code, const std::string& message);
// The pedal is connected, but the system refused this user for `error`:
// says so with the reason and the rule to install, and gives exit code 1.
int notPermitted(const platform::HidOpenError& error);

// A link on the system's HID bus (or the simulator named by QZ_HID), probed.
struct PedalSession {
    PedalSession();
    std::unique_ptr<device::HidDeviceLink> link;
    bool connected = false;
    // Opens the pedal; false when none answers.
    bool open();
    // After open() failed: says why on standard error and gives the exit
    // code (2 with no pedal, 1 with one this user may not open).
    int openFailure() const;
};

std::string hexText(const std::vector<std::uint8_t>& bytes);
bool readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error);
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string& error);

using Arguments = std::vector<std::string>;

int runInfo(const Arguments& args);
int runRead(const Arguments& args);
int runWrite(const Arguments& args);
int runCheck(const Arguments& args);
int runApply(const Arguments& args);

} // namespace pedalctl
