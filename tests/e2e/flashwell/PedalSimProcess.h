#pragma once
// pedal-sim serving one pedal on a socket inside a test's folder; stopped
// (TERM, then KILL) when this object goes.
#include "tests/e2e/common/ChildProcess.h"

#include <memory>

namespace fwe2e {

using e2e::RunResult;
using e2e::TempDir;

class PedalSim {
public:
    PedalSim(const TempDir& folder, const std::vector<std::string>& options);
    bool ready() const { return m_ready; }
    const std::string& socket() const { return m_socket; }
    std::string hidSelector() const { return "QZ_HID=sim:" + m_socket; }
    std::string control(const std::string& command) const;

private:
    std::string m_socket;
    std::unique_ptr<e2e::Background> m_process;
    bool m_ready = false;
};

} // namespace fwe2e
