#include "tests/e2e/handoff/FirmwareStoryWorld.h"

#include "flashwell/SfuFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <thread>

namespace handoff {
namespace {

using namespace std::chrono_literals;

std::string readText(const std::string& path)
{
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// An image whose start carries version 2.0.0 for the simulated firmware.
std::vector<std::uint8_t> firmwareImage(std::size_t length)
{
    std::vector<std::uint8_t> image(length);
    std::uint32_t x = 99;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    const std::uint8_t stamp[] = {'Q', 'Z', 'F', 'V', 2, 0, 0};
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
    for (const auto& f : pedalFaults) {
        options.push_back("--fault");
        options.push_back(f);
    }
    m_pedal = std::make_unique<fwe2e::PedalSim>(dir, options);
    if (!m_pedal->ready()) {
        m_problem = "pedal-sim did not start: " + readText(dir.file("pedal-sim.log"));
        return;
    }

    const std::string out = dir.file("server.out");
    m_server = std::make_unique<e2e::Background>(std::vector<std::string>{
        "/bin/sh", "-c",
        std::string("exec '") + UPDATE_SERVER + "' --port 0 --catalog '" + dir.path() + "' > '" + out + "'"});
    const auto limit = std::chrono::steady_clock::now() + 10s;
    while (m_port == 0 && std::chrono::steady_clock::now() < limit) {
        const std::string text = readText(out);
        const auto at = text.find("listening on 127.0.0.1:");
        if (at != std::string::npos && text.find('\n', at) != std::string::npos)
            m_port = static_cast<std::uint16_t>(std::stoi(text.substr(at + 23)));
        else
            std::this_thread::sleep_for(20ms);
    }
    if (m_port == 0)
        m_problem = "update-server did not start: " + readText(out);
}

} // namespace handoff
