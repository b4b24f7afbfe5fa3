/*
 * Starts the update server with port 0 and its output in the test folder, then polls that output
 * to learn the port it chose.
 */
#include "tests/e2e/common/UpdateServerProcess.h"

namespace e2e {

UpdateServerProcess::UpdateServerProcess(const std::string& program, const TempDir& folder,
                                         const std::vector<std::string>& options)
    : m_log(folder.file("update-server.out"))
{
    std::vector<std::string> argv{program, "--port", "0"};
    argv.insert(argv.end(), options.begin(), options.end());
    m_process = std::make_unique<Background>(argv, std::vector<std::string>{}, m_log);
    static const std::string kListening = "listening on 127.0.0.1:";
    waitUntil(
        [&] {
            const std::string text = output();
            const auto at = text.find(kListening);
            const auto end = at == std::string::npos ? at : text.find('\n', at);
            if (end == std::string::npos)
                return !m_process->running();
            m_port = text.substr(at + kListening.size(), end - at - kListening.size());
            return true;
        },
        std::chrono::seconds(10));
}

} // namespace e2e
