/*
 * Starts pedal-sim on a socket named pedal.sock inside the test's folder and sends its output to
 * pedal-sim.log. It then polls for up to 5 seconds for the socket file to appear, and the object
 * counts as ready only once it does. control runs pedal-sim's ctl command against that socket and
 * returns what it printed.
 */
#include "tests/e2e/flashwell/PedalSimProcess.h"

#include <sys/stat.h>
#include <thread>

namespace fwe2e {

PedalSim::PedalSim(const TempDir& folder, const std::vector<std::string>& options) : m_socket(folder.file("pedal.sock"))
{
    std::vector<std::string> argv{PEDAL_SIM, "--socket", m_socket};
    argv.insert(argv.end(), options.begin(), options.end());
    m_process = std::make_unique<e2e::Background>(argv, std::vector<std::string>{}, folder.file("pedal-sim.log"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    struct stat st;
    // The loop also ends as soon as the child is no longer running, so a simulator that exits on
    // bad options leaves ready false without waiting the full 5 seconds.
    while (std::chrono::steady_clock::now() < deadline && m_process->running()) {
        if (::stat(m_socket.c_str(), &st) == 0) {
            m_ready = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string PedalSim::control(const std::string& command) const
{
    return e2e::run({PEDAL_SIM, "ctl", m_socket, command}, {}, std::chrono::seconds(10)).out;
}

} // namespace fwe2e
