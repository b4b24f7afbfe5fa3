#pragma once
// The outside world of the firmware story: pedal-sim in normal mode with
// firmware 1.2.0, keeping what is flashed in flash.bin, and update-server
// whose catalog offers fw.sfu, an image that carries version 2.0.0.
#include "tests/e2e/common/ChildProcess.h"
#include "tests/e2e/common/UpdateServerProcess.h"
#include "tests/e2e/flashwell/PedalSimProcess.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace handoff {

class FirmwareStoryWorld {
public:
    // `pedalFaults` are pedal-sim's --fault values. ready() says whether
    // both processes came up; problem() says what went wrong otherwise.
    FirmwareStoryWorld(const e2e::TempDir& dir, const std::vector<std::string>& pedalFaults);

    bool ready() const { return m_server && m_server->ready() && m_pedal && m_pedal->ready(); }
    const std::string& problem() const { return m_problem; }
    const std::vector<std::uint8_t>& image() const { return m_image; }
    fwe2e::PedalSim& pedal() { return *m_pedal; }
    std::uint16_t port() const { return ready() ? static_cast<std::uint16_t>(std::stoi(m_server->port())) : 0; }
    std::string serverAddress() const { return m_server->address(); }

private:
    std::vector<std::uint8_t> m_image;
    std::unique_ptr<fwe2e::PedalSim> m_pedal;
    std::unique_ptr<e2e::UpdateServerProcess> m_server;
    std::string m_problem;
};

} // namespace handoff
