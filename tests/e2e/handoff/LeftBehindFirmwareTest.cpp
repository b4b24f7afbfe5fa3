// The temporary firmware file an earlier handoff left in Tunedeck's data
// folder (Tunedeck closed while Flashwell ran, and Flashwell was killed, or
// Tunedeck killed while writing it): the real tunedeck removes it at its
// start, unless a Flashwell still runs with it or it was written just now.
#include "online/FirmwareHandoff.h"
#include "tests/e2e/common/ChildProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::readText;

class LeftBehindFirmware : public ::testing::Test {
protected:
    std::string dataFolder() const { return m_dir.file("quorvane-zorada"); }
    std::string firmwareFile() const { return dataFolder() + "/" + online::kFirmwareFileName; }

    void writeFirmwareFile(std::chrono::seconds age)
    {
        fs::create_directories(dataFolder());
        std::ofstream(firmwareFile(), std::ios::binary) << "KELBIXFW, cut short";
        const timespec then{::time(nullptr) - age.count(), 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, firmwareFile().c_str(), times, 0), 0);
    }

    std::vector<std::string> environment(const std::string& announce) const
    {
        return {"QT_QPA_PLATFORM=offscreen",
                "QZ_HID=sim:" + m_dir.file("no-pedal.sock"),
                "QZ_REGISTRY=" + m_dir.file("registry.reg"),
                "XDG_DATA_HOME=" + m_dir.path(),
                "QZ_INSTANCE_TAG=left-behind-" + std::to_string(::getpid()),
                announce + "=1"};
    }

    // Starts a program and waits until its window is shown.
    std::unique_ptr<e2e::Background> shown(const std::vector<std::string>& argv, const std::string& announce,
                                           const std::string& log)
    {
        auto program = std::make_unique<e2e::Background>(argv, environment(announce), log);
        EXPECT_TRUE(e2e::waitUntil([&] { return readText(log).find(": shown") != std::string::npos; }, 20s))
            << argv[0] << ": " << readText(log);
        return program;
    }

    // Tunedeck started and shown, then closed.
    void startTunedeck()
    {
        auto tunedeck = shown({TUNEDECK}, "TUNEDECK_ANNOUNCE", m_dir.file("tunedeck.log"));
        EXPECT_EQ(tunedeck->stop(10s), 0) << readText(m_dir.file("tunedeck.log"));
    }

    e2e::TempDir m_dir;
};

TEST_F(LeftBehindFirmware, TunedecksStartRemovesOnlyAFileNobodyUses)
{
    const struct {
        const char* name;
        std::chrono::seconds age;
        bool flashwellRunsWithIt;
        bool removed;
    } cases[] = {
        {"left by an earlier run", std::chrono::hours(2), false, true},
        {"written just now: a handoff may be under way", 0s, false, false},
        {"a Flashwell still runs with it", std::chrono::hours(2), true, false},
    };
    for (const auto& c : cases) {
        writeFirmwareFile(c.age);
        std::unique_ptr<e2e::Background> flashwell;
        if (c.flashwellRunsWithIt) {
            // Waiting for a pedal in update mode that is not there.
            flashwell = shown({FLASHWELL, "-path:\"" + firmwareFile() + "\"", "-id:vid_2368&pid_8002"},
                              "FLASHWELL_ANNOUNCE", m_dir.file("flashwell.log"));
        }
        startTunedeck();
        EXPECT_EQ(fs::exists(firmwareFile()), !c.removed) << c.name;
        if (flashwell)
            flashwell->stop(10s);
        fs::remove(firmwareFile());
    }
}

// Whether process `pid` has ended (gone, or a zombie nobody has reaped yet).
bool ended(int pid)
{
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return stat.empty() || (close != std::string::npos && stat.compare(close, 3, ") Z") == 0);
}

// Flashwell (headless, with no pedal: it waits ten seconds for one, then
// fails) started on `file` by a program that ends while Flashwell runs, as
// Tunedeck closed in the middle of an update. Flashwell removes Tunedeck's
// temporary file at its end, whatever the outcome; the user's own file,
// wherever it is, is never its to remove.
TEST_F(LeftBehindFirmware, FlashwellRemovesTunedecksFileWhenTunedeckEndedFirst)
{
    const struct {
        const char* name;
        std::string file;
        bool removed;
    } cases[] = {
        {"Tunedeck's temporary file", firmwareFile(), true},
        {"the user's own file", m_dir.file(online::kFirmwareFileName), false},
    };
    for (const auto& c : cases) {
        fs::create_directories(dataFolder());
        std::ofstream(c.file, std::ios::binary) << "KELBIXFW";
        const std::string log = m_dir.file("flashwell.out");
        const std::string pid = m_dir.file("flashwell.pid");
        const std::string stop = m_dir.file("stop");
        fs::remove(stop);
        e2e::Background starter({"/bin/sh", "-c",
                                 "\"$0\" --headless \"$1\" '-id:vid_2368&pid_8002' >'" + log + "' 2>&1 & echo $! >'" +
                                     pid + "'; while [ ! -e '" + stop + "' ]; do sleep 0.05; done",
                                 FLASHWELL, "-path:\"" + c.file + "\""},
                                environment("FLASHWELL_ANNOUNCE"));
        ASSERT_TRUE(e2e::waitUntil([&] { return readText(log).find("Please connect") != std::string::npos; }, 20s))
            << c.name << ": " << readText(log);
        std::ofstream{stop};
        ASSERT_TRUE(e2e::waitUntil([&] { return !starter.running(); }, 5s)) << c.name;
        const int flashwell = std::stoi(readText(pid));
        ASSERT_TRUE(e2e::waitUntil([&] { return ended(flashwell); }, 30s)) << c.name;
        EXPECT_NE(readText(log).find("Device not found"), std::string::npos) << c.name << ": " << readText(log);
        EXPECT_EQ(fs::exists(c.file), !c.removed) << c.name;
    }
}

} // namespace
