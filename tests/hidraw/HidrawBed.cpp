#include "tests/hidraw/HidrawBed.h"

#include <cstdlib>
#include <sstream>

namespace hidraw_test {

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);

} // namespace

int occurrences(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

std::vector<std::string> windowEnvironment(const HidrawBed& bed, const e2e::TempDir& dir)
{
    auto env = bed.environment();
    for (const std::string& e : {"QZ_REGISTRY=" + dir.file("registry.reg"), "XDG_DATA_HOME=" + dir.path(),
                                 "XDG_CONFIG_HOME=" + dir.path(), std::string("TUNEDECK_ANNOUNCE=1"),
                                 std::string("FLASHWELL_ANNOUNCE=1"), std::string("QT_QPA_PLATFORM=offscreen")})
        env.push_back(e);
    return env;
}

HidrawBed::HidrawBed(std::vector<std::string> options)
{
    std::vector<std::string> argv = {HIDRAW_PEDAL, "--control", m_dir.file("control.sock")};
    argv.insert(argv.end(), options.begin(), options.end());
    // The emulator is scaffolding around umockdev and GLib, which are not
    // built with ThreadSanitizer: their locks and hand-overs are invisible to
    // it, and a report halted the emulator under a test. Its reports are
    // not about the programs under test (which are checked in full, and the
    // simulator it serves has tests of its own under the sanitizer).
    auto emulatorEnvironment = environment();
    const char* tsan = std::getenv("TSAN_OPTIONS");
    emulatorEnvironment.push_back(std::string("TSAN_OPTIONS=") + (tsan ? tsan : "") + ":report_bugs=0");
    m_emulator = std::make_unique<e2e::Background>(argv, emulatorEnvironment, m_dir.file("hidraw-pedal.log"));
    if (!waitForLog("testbed ", 1, kStartLimit))
        return;
    std::istringstream lines(log());
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("testbed ", 0) == 0)
            m_root = line.substr(8);
}

std::vector<std::string> HidrawBed::environment() const
{
    std::vector<std::string> env = {"LD_PRELOAD=libumockdev-preload.so.0"};
    if (!m_root.empty())
        env.push_back("UMOCKDEV_DIR=" + m_root);
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0");
    return env;
}

e2e::RunResult HidrawBed::control(const std::string& command) const
{
    return e2e::run({PEDAL_SIM, "ctl", m_dir.file("control.sock"), command});
}

bool HidrawBed::waitForLog(const std::string& line, int count, std::chrono::milliseconds limit) const
{
    return e2e::waitUntil([&] { return occurrences(log(), line) >= count; }, limit);
}

std::string HidrawBed::findings() const
{
    std::istringstream lines(log());
    std::string found;
    for (std::string line; std::getline(lines, line);)
        if (line.find("finding:") != std::string::npos)
            found += line + "\n";
    return found;
}

std::string HidrawBed::node(int index) const
{
    return m_root + "/dev/hidraw" + std::to_string(index);
}

} // namespace hidraw_test
