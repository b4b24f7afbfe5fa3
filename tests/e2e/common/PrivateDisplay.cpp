/*
 * Runs Xvfb through /bin/sh, whose redirections put its display number in one file of the test
 * folder and its messages in another. It then polls that file for up to 15 s to learn the display
 * name.
 */
#include "tests/e2e/common/PrivateDisplay.h"

#include "platform/process/ProgramSearch.h"

namespace e2e {

std::string findOnPath(const std::string& program)
{
    return platform::findProgram(program, std::nullopt).value_or(std::string());
}

PrivateDisplay::PrivateDisplay(const TempDir& folder, const std::string& screen)
{
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty())
        return;
    // Xvfb picks a free display itself and writes its number on standard
    // output, so that tests running side by side never share one.
    const std::string log = folder.file("xvfb.out");
    m_server = std::make_unique<Background>(std::vector<std::string>{"/bin/sh", "-c",
                                                                     "exec '" + xvfb + "' -displayfd 1 -screen 0 " +
                                                                         screen + " -nolisten tcp 2>'" +
                                                                         folder.file("xvfb.log") + "' >'" + log + "'"});
    // The poll ends on the first complete line ("42\n" gives ":42") or when the server has exited.
    // Otherwise m_server is reset, which stops the server, and name() stays empty.
    const bool started = waitUntil(
        [&] {
            const std::string text = readText(log);
            const auto end = text.find('\n');
            if (end != std::string::npos && end > 0) {
                m_name = ":" + text.substr(0, end);
                return true;
            }
            return !m_server->running();
        },
        std::chrono::seconds(15));
    if (started && !m_name.empty())
        return;
    m_server.reset();
}

} // namespace e2e
