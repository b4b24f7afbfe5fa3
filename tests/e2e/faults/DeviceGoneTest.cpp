// The pedal unplugged in the middle of a write that depends on it, with the
// real programs and the simulated pedal: the user is told plainly, nothing
// earlier is lost, and what was cut can be done again.
#include "flashwell/SfuFile.h"
#include "tests/e2e/common/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::readText;

class DeviceGone : public ::testing::Test {
protected:
    void startPedal(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv{PEDAL_SIM, "--socket", socket()};
        argv.insert(argv.end(), options.begin(), options.end());
        m_pedal = std::make_unique<e2e::Background>(argv);
        ASSERT_TRUE(e2e::waitForPath(socket())) << "pedal-sim did not start";
    }
    std::string socket() const { return m_dir.file("pedal.sock"); }
    std::string control(const std::string& command) const
    {
        return e2e::run({PEDAL_SIM, "ctl", socket(), command}).out;
    }
    // A number pedal-sim's status gives after `name=`.
    long status(const std::string& name) const
    {
        const std::string text = control("status");
        const auto at = text.find(" " + name + "=");
        return at == std::string::npos ? -1 : std::atol(text.c_str() + at + name.size() + 2);
    }
    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    e2e::TempDir m_dir;
    std::unique_ptr<e2e::Background> m_pedal;
};

// pedalctl read -o while the pedal goes away in the middle of the read: it
// says the read failed, and the earlier export stays as it was.
TEST_F(DeviceGone, ExportedImageKeepsTheEarlierExport)
{
    startPedal({});
    std::string configuration(1500, '\0');
    for (size_t i = 0; i < configuration.size(); ++i)
        configuration[i] = static_cast<char>(i * 13 + 5);
    configuration[12] = static_cast<char>(1500 & 0xFF);
    configuration[13] = static_cast<char>(1500 >> 8);
    writeFile(m_dir.file("config.bin"), configuration);
    ASSERT_EQ(e2e::run({PEDALCTL, "write", "config", m_dir.file("config.bin")}, {"QZ_HID=sim:" + socket()}).exitCode,
              0);

    const std::string exported = m_dir.file("config.out");
    const std::string earlier = "an earlier export, whole";
    writeFile(exported, earlier);
    // Every reply late, so that the read is still going when the pedal goes.
    ASSERT_NE(control("fault late=150").find("armed"), std::string::npos);
    const long framesBefore = status("frames");
    const std::string log = m_dir.file("pedalctl.log");
    e2e::Background reading({"/bin/sh", "-c",
                             "\"$0\" read config -o \"$1\" >'" + log + "' 2>&1; echo \"exit $?\" >>'" + log + "'",
                             PEDALCTL, exported},
                            {"QZ_HID=sim:" + socket()});
    ASSERT_TRUE(e2e::waitUntil([&] { return status("frames") >= framesBefore + 3; }, 20s)) << "the read never began";
    ASSERT_NE(control("unplug").find("unplugged"), std::string::npos);
    ASSERT_TRUE(e2e::waitUntil([&] { return readText(log).find("exit ") != std::string::npos; }, 30s));
    EXPECT_EQ(readText(log), "pedalctl: could not read the configuration\nexit 1\n");
    EXPECT_EQ(readText(exported), earlier);

    // Back, the read is whole.
    ASSERT_NE(control("clear-faults").find("faults cleared"), std::string::npos);
    ASSERT_NE(control("plug").find("plugged"), std::string::npos);
    const auto again = e2e::run({PEDALCTL, "read", "config", "-o", exported}, {"QZ_HID=sim:" + socket()});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(readText(exported), configuration);
}

// Flashwell's pages: the pedal in its bootloader goes for good in the
// middle of the image. Flashwell says so plainly and fails; the pedal stays
// in its bootloader, so that a new flash, once it is back, writes the whole
// image and brings it back in its normal mode.
TEST_F(DeviceGone, FlashwellsPagesCanBeWrittenAgainFromTheBootloader)
{
    std::vector<std::uint8_t> image(24 * 1024 + 100);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const auto packed = flashwell::packSfu({0x2368, 0x8002, "Tuner Pedal", {2, 0, 0}}, image);
    const std::string file = m_dir.file("fw.sfu");
    writeFile(file, std::string(packed.begin(), packed.end()));
    const std::string flashed = m_dir.file("flash.bin");
    startPedal({"--mode", "update", "--flash-out", flashed, "--fault", "vanish-after-page=5"});
    const auto flash = [&] {
        return e2e::run({FLASHWELL, "--headless", "-path:\"" + file + "\"", "-id:vid_2368&pid_8002"},
                        {"QZ_HID=sim:" + socket()}, 60s);
    };

    const auto cut = flash();
    EXPECT_EQ(cut.exitCode, 1) << cut.out << cut.err;
    EXPECT_NE(cut.out.find("-- Update Error! --\n"), std::string::npos) << cut.out;
    EXPECT_EQ(cut.out.find("Update successful."), std::string::npos) << cut.out;
    EXPECT_NE(control("status").find("unplugged vid_2368&pid_8002"), std::string::npos)
        << "gone, in its bootloader: " << control("status");
    EXPECT_FALSE(fs::exists(flashed) && e2e::TempDir::readPath(flashed) == image) << "no whole image";

    ASSERT_NE(control("plug").find("plugged"), std::string::npos);
    const auto again = flash();
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_NE(again.out.find("Update successful.\n"), std::string::npos) << again.out;
    EXPECT_TRUE(e2e::TempDir::readPath(flashed) == image) << "the pedal holds the whole image";
    EXPECT_NE(control("status").find("vid_2368&pid_0003"), std::string::npos) << "back in normal mode";
}

} // namespace
