// hidraw-pedal: the simulated tuner pedal behind a real /dev/hidraw node of a
// umockdev test bed, for tests of the real device path (hidapi's hidraw
// backend, libudev enumeration and hot-plug).
//
//   hidraw-pedal --control PATH [--mode normal|update] [--firmware X.Y.Z]
//                [--hardware X.Y.Z] [--area N=FILE]... [--flash-out FILE]
//                [--fault KIND[=N]]... [--stall-get-report MS]
//                [--stall-write MS] [--node-mode OCTAL] [--all-users]
//                [--remove-lag MS]
//
// Prints "testbed DIR" once the pedal is in place, then one line per add and
// remove. The model answers `pedal-sim ctl PATH unplug|plug|fault ...` at the
// control socket, exactly as pedal-sim does. Ends on SIGTERM or SIGINT.
#include "sim/pedal/PedalServer.h"
#include "tests/hidraw/emulator/EmulatedPedal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

volatile std::sig_atomic_t gStop = 0;

void onSignal(int)
{
    gStop = 1;
}

int usage(const std::string& why)
{
    std::cerr << "hidraw-pedal: " << why << "\n";
    return 2;
}

bool loadArea(const std::string& argument, sim::PedalOptions& options)
{
    auto eq = argument.find('=');
    if (eq == std::string::npos)
        return false;
    int index = std::atoi(argument.substr(0, eq).c_str());
    if (index < 0 || index >= sim::kAreaCount)
        return false;
    std::ifstream in(argument.substr(eq + 1), std::ios::binary);
    if (!in)
        return false;
    auto& area = options.areas[static_cast<std::size_t>(index)];
    area.fill(0xFF);
    in.read(reinterpret_cast<char*>(area.data()), static_cast<std::streamsize>(area.size()));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The test bed announces devices through umockdev's preload, which must
    // be in this process too.
    const char* preload = std::getenv("LD_PRELOAD");
    if (!preload || !std::strstr(preload, kPreload)) {
        std::string value = preload && *preload ? std::string(preload) + ":" + kPreload : kPreload;
        ::setenv("LD_PRELOAD", value.c_str(), 1);
        // A sanitizer build wants its runtime first; umockdev's comes first.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":verify_asan_link_order=0").c_str(), 1);
        ::execv("/proc/self/exe", argv);
        std::perror("hidraw-pedal: cannot restart under umockdev's preload");
        return 1;
    }
    sim::PedalOptions model;
    hidraw_emu::EmulatedPedalOptions options;
    std::vector<sim::PedalFault> faults;
    std::string control;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string v;
        auto value = [&] {
            if (i + 1 >= argc)
                return false;
            v = argv[++i];
            return true;
        };
        if (arg == "--control" && value()) {
            control = v;
        } else if (arg == "--mode" && value() && (v == "normal" || v == "update")) {
            model.updateMode = v == "update";
        } else if (arg == "--firmware" && value() && sim::parsePedalVersion(v)) {
            model.firmware = *sim::parsePedalVersion(v);
        } else if (arg == "--hardware" && value() && sim::parsePedalVersion(v)) {
            model.hardware = *sim::parsePedalVersion(v);
        } else if (arg == "--area" && value() && loadArea(v, model)) {
        } else if (arg == "--flash-out" && value()) {
            model.flashOut = v;
        } else if (arg == "--fault" && value() && sim::parsePedalFault(v)) {
            faults.push_back(*sim::parsePedalFault(v));
        } else if (arg == "--stall-get-report" && value()) {
            options.faults.stallGetReportMs = std::atoi(v.c_str());
        } else if (arg == "--stall-write" && value()) {
            options.faults.stallWriteMs = std::atoi(v.c_str());
        } else if (arg == "--node-mode" && value()) {
            options.nodeMode = static_cast<unsigned>(std::strtoul(v.c_str(), nullptr, 8));
        } else if (arg == "--all-users") {
            options.openToAllUsers = true;
        } else if (arg == "--remove-lag" && value()) {
            options.removeLagMs = std::atoi(v.c_str());
        } else {
            return usage("bad or incomplete option " + arg);
        }
    }
    if (control.empty())
        return usage("--control is required");

    auto pedal = std::make_shared<sim::SharedPedal>(model);
    for (const auto& f : faults)
        pedal->inspect([&](sim::PedalDevice& d) { d.addFault(f); });
    sim::PedalServer server(pedal, control);
    if (!server.start()) {
        std::cerr << "hidraw-pedal: cannot listen at " << control << "\n";
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    {
        hidraw_emu::EmulatedPedal emulated(pedal, options);
        emulated.onEvent = [](const std::string& line) { std::cout << line << std::endl; };
        emulated.start();
        std::cout << "testbed " << emulated.rootDir() << std::endl;
        while (!gStop)
            ::pause();
    }
    server.stop();
    return 0;
}
