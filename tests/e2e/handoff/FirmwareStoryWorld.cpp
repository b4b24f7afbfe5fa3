/*
 * Sets up the world of the firmware handoff story in a test folder. It packs a 20 KB + 100 byte
 * image as fw.sfu for vid 2368 and pid 8002, and writes a catalog that offers it as firmware 2.0.
 * It then starts pedal-sim at firmware 1.2.0, writing its flash to flash.bin, and update-server
 * serving the folder. If pedal-sim fails to start, its log goes into m_problem and the server is
 * not started; a failed server leaves its output there.
 */
#include "tests/e2e/handoff/FirmwareStoryWorld.h"

#include "flashwell/SfuFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace handoff {
namespace {

using e2e::readText;

// An image whose start carries version 2.0.0 for the simulated firmware.
std::vector<std::uint8_t> firmwareImage(std::size_t length)
{
    std::vector<std::uint8_t> image(length);
    std::uint32_t x = 99;
    for (auto& b : image) {
        // Another linear congruential sequence; each byte takes the top eight bits of the state.
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    const std::uint8_t stamp[] = {'Q', 'Z', 'F', 'V', 2, 0, 0};
    // Overwrites the first seven bytes, so the image must be at least seven bytes long.
    std::copy(std::begin(stamp), std::end(stamp), image.begin());
    return image;
}

} // namespace

FirmwareStoryWorld::FirmwareStoryWorld(const e2e::TempDir& dir, const std::vector<std::string>& pedalFaults)
    : m_image(firmwareImage(20 * 1024 + 100))
{
    dir.write("fw.sfu", flashwell::packSfu({0x2368, 0x8002, "Tuner Pedal", {2, 0, 0}}, m_image));
    std::ofstream(dir.file("catalog.txt"))
        << "status Pedal found\n"
        << "update model=0003 firmware=<020000 type=firmware file=fw.sfu version=2.0 message=Firmware 2.0\n";

    std::vector<std::string> options{"--firmware", "1.2.0", "--flash-out", dir.file("flash.bin")};
    // Each fault becomes its own "--fault" pair on the simulator's command line.
    for (const auto& f : pedalFaults) {
        options.push_back("--fault");
        options.push_back(f);
    }
    m_pedal = std::make_unique<fwe2e::PedalSim>(dir, options);
    if (!m_pedal->ready()) {
        m_problem = "pedal-sim did not start: " + readText(dir.file("pedal-sim.log"));
        return;
    }

    m_server = std::make_unique<e2e::UpdateServerProcess>(UPDATE_SERVER, dir,
                                                          std::vector<std::string>{"--catalog", dir.path()});
    if (!m_server->ready())
        m_problem = "update-server did not start: " + m_server->output();
}

} // namespace handoff
