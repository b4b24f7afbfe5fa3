#pragma once
// The reference update server for one test, on a free loopback port, its
// output in the test's folder; stopped (TERM, then KILL) when this goes.
#include "tests/e2e/common/ChildProcess.h"

#include <memory>
#include <string>
#include <vector>

namespace e2e {

class UpdateServerProcess {
public:
    // Starts `program` with --port 0 and `options` (--catalog DIR, --log
    // FILE, ...) and waits up to 10 s for the port it says it listens on.
    UpdateServerProcess(const std::string& program, const TempDir& folder, const std::vector<std::string>& options);

    bool ready() const { return !m_port.empty(); }
    const std::string& port() const { return m_port; }            // empty when it did not start
    std::string address() const { return "127.0.0.1:" + m_port; } // for the UpdateServer setting
    std::string output() const { return readText(m_log); }

private:
    std::string m_log;
    std::unique_ptr<Background> m_process;
    std::string m_port;
};

} // namespace e2e
