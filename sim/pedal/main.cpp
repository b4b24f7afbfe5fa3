// pedal-sim: serves one simulated tuner pedal over a Unix socket or
// loopback TCP (tcp:127.0.0.1:PORT; port 0 picks a free one).
//
//   pedal-sim --socket PATH [--mode normal|update] [--hardware X.Y.Z]
//             [--firmware X.Y.Z] [--uid HEX24] [--area N=FILE]...
//             [--flash-out FILE] [--fault KIND[=N]]...
//   pedal-sim ctl PATH unplug|plug|status|clear-faults|fault KIND[=N]
#include "base/ProgramHelp.h"
#include "sim/pedal/PedalServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Only the signal handler sets this. Being volatile sig_atomic_t keeps that write valid inside a
// handler, and main reads the flag each time pause returns.
volatile std::sig_atomic_t gStop = 0;

void onSignal(int)
{
    gStop = 1;
}

// Takes exactly 24 hex digits, two per byte in order, so the first two digits become uid[0]. Any
// other length fails without touching uid. A bad pair fails part way through and leaves the
// earlier bytes already written.
bool parseUid(const std::string& text, std::array<std::uint8_t, 12>& uid)
{
    if (text.size() != 24)
        return false;
    for (std::size_t i = 0; i < 12; ++i) {
        unsigned value;
        if (std::sscanf(text.c_str() + 2 * i, "%2x", &value) != 1)
            return false;
        uid[i] = static_cast<std::uint8_t>(value);
    }
    return true;
}

// Loads one area from an argument of the form N=FILE. An empty N or a missing '=' is refused
// before any file is opened.
bool loadArea(const std::string& argument, sim::PedalOptions& options, std::string& error)
{
    auto eq = argument.find('=');
    if (eq == std::string::npos || eq == 0) {
        error = "--area needs N=FILE";
        return false;
    }
    int index = std::atoi(argument.substr(0, eq).c_str());
    if (index < 0 || index >= sim::kAreaCount) {
        error = "area number must be 0 to 7";
        return false;
    }
    std::ifstream in(argument.substr(eq + 1), std::ios::binary);
    if (!in) {
        error = "cannot read " + argument.substr(eq + 1);
        return false;
    }
    auto& area = options.areas[static_cast<std::size_t>(index)];
    // The area is filled with 0xFF first and then read over. A file shorter than the area leaves
    // the tail at 0xFF, and a longer one is cut at the area's size.
    area.fill(0xFF);
    in.read(reinterpret_cast<char*>(area.data()), static_cast<std::streamsize>(area.size()));
    return true;
}

} // namespace

// Runs in one of two modes: "ctl" sends a single control command to a running server, and anything
// else parses the options and serves the pedal until SIGINT or SIGTERM.
int main(int argc, char** argv)
{
    if (auto code = base::answerStandardOptions(argc, argv))
        return *code;
    // ctl joins the remaining words with single spaces, so "ctl PATH fault late=300" sends "fault
    // late=300". The answer goes to stdout with exit code 0 on success, and to stderr with 1
    // otherwise.
    if (argc >= 2 && std::strcmp(argv[1], "ctl") == 0) {
        if (argc < 4)
            return base::usageError("ctl needs a socket and a command");
        std::string command = argv[3];
        for (int i = 4; i < argc; ++i)
            command += std::string(" ") + argv[i];
        std::string answer;
        bool ok = sim::sendPedalControl(argv[2], command, answer);
        (ok ? std::cout : std::cerr) << answer << "\n";
        return ok ? 0 : 1;
    }

    sim::PedalOptions options;
    std::string socketPath;
    std::vector<sim::PedalFault> faults;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // value consumes the next argument only when one exists. Because the conditions
        // short-circuit, a check that fails after value has already advanced i, and the final else
        // then reports the option.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v, error;
        // Options that only store a value have empty bodies, because value or parseUid has already
        // stored it.
        if (arg == "--socket" && value(socketPath)) {
        } else if (arg == "--mode" && value(v) && (v == "normal" || v == "update")) {
            options.updateMode = v == "update";
        } else if (arg == "--hardware" && value(v) && sim::parsePedalVersion(v)) {
            options.hardware = *sim::parsePedalVersion(v);
        } else if (arg == "--firmware" && value(v) && sim::parsePedalVersion(v)) {
            options.firmware = *sim::parsePedalVersion(v);
        } else if (arg == "--uid" && value(v) && parseUid(v, options.uniqueId)) {
        } else if (arg == "--area" && value(v)) {
            if (!loadArea(v, options, error)) {
                std::cerr << "pedal-sim: " << error << "\n";
                return 1;
            }
        } else if (arg == "--flash-out" && value(options.flashOut)) {
        } else if (arg == "--fault" && value(v) && sim::parsePedalFault(v)) {
            faults.push_back(*sim::parsePedalFault(v));
        } else {
            return base::usageError("bad or incomplete option " + arg);
        }
    }
    if (socketPath.empty())
        return base::usageError("--socket is required");

    // Faults are added after construction, through inspect, so they go in under the pedal's lock.
    auto pedal = std::make_shared<sim::SharedPedal>(options);
    for (const auto& f : faults)
        pedal->inspect([&](sim::PedalDevice& d) { d.addFault(f); });
    sim::PedalServer server(pedal, socketPath);
    if (!server.start()) {
        std::cerr << "pedal-sim: cannot listen at " << socketPath << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // The server's own socketPath is printed rather than the argument, because for tcp with port 0
    // it names the port the server picked.
    std::cout << "pedal-sim: serving " << pedal->inspect([](sim::PedalDevice& d) { return d.identity(); }) << " at "
              << server.socketPath() << std::endl;
    // pause returns whenever a handled signal arrives. The loop then re-checks gStop and stops the
    // server so the program exits cleanly.
    while (!gStop)
        ::pause();
    server.stop();
    return 0;
}
