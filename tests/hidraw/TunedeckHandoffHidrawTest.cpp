// The whole firmware handoff through hidraw with the real programs: Tunedeck
// takes a mandatory firmware update from update-server, switches the pedal
// to its bootloader (it re-enumerates as 8002 on a new node), starts the real
// Flashwell, which flashes it through /dev/hidraw*, and shows the version the
// pedal reports once it is back as 0003.
#include "online/FirmwareHandoff.h"
#include "online/ServiceSettings.h"
#include "online/StoredCredentials.h"
#include "platform/settings/SettingsStore.h"
#include "tests/e2e/common/UpdateServerProcess.h"
#include "tests/hidraw/HidrawBed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using hidraw_test::HidrawBed;
using namespace std::chrono_literals;

namespace {

// An image whose start carries version 2.0.0 for the simulated firmware.
std::vector<std::uint8_t> firmwareImage(std::size_t length)
{
    std::vector<std::uint8_t> image(length);
    std::uint32_t x = 7;
    for (auto& b : image) {
        x = x * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(x >> 24);
    }
    const std::uint8_t stamp[] = {'Q', 'Z', 'F', 'V', 2, 0, 0};
    std::copy(std::begin(stamp), std::end(stamp), image.begin());
    return image;
}

bool said(const std::string& log, const std::string& line, std::chrono::milliseconds limit)
{
    if (e2e::waitUntil([&] { return e2e::readText(log).find(line + "\n") != std::string::npos; }, limit))
        return true;
    ADD_FAILURE() << "tunedeck did not say \"" << line << "\"; it said:\n" << e2e::readText(log);
    return false;
}

bool anyFileNamed(const std::string& folder, const std::string& name)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().filename() == name)
            return true;
    return false;
}

} // namespace

TEST(TunedeckHandoffHidraw, TunedeckAndFlashwellUpdateThePedalByteForByteAndShowTheNewVersion)
{
    e2e::TempDir dir;
    const auto image = firmwareImage(20 * 1024 + 100);
    const std::string raw = dir.write("image.bin", image);
    auto packed = e2e::run({SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "Tuner Pedal", "--version",
                            "2.0.0", raw, dir.file("fw.sfu")});
    ASSERT_EQ(packed.exitCode, 0) << packed.err;
    std::ofstream(dir.file("catalog.txt")) << "status Pedal found\n"
                                           << "update model=0003 firmware=<020000 type=firmware mandatory=1 "
                                              "file=fw.sfu version=2.0 message=Firmware 2.0\n";
    e2e::UpdateServerProcess server(UPDATE_SERVER, dir, {"--catalog", dir.path()});
    ASSERT_TRUE(server.ready()) << server.output();

    HidrawBed bed({"--firmware", "1.2.0", "--flash-out", dir.file("flash.bin")});
    ASSERT_TRUE(bed.ready()) << bed.log();
    e2e::TempDir home;
    {
        platform::SettingsStore settings(home.file("registry.reg"));
        ASSERT_TRUE(settings.setString(online::kUpdaterKey, "path", FLASHWELL));
        ASSERT_TRUE(settings.setString(online::kProgramKey, online::kUpdateServerValue, server.address()));
    }
    const std::string log = home.file("tunedeck.out");
    e2e::Background tunedeck({TUNEDECK}, hidraw_test::windowEnvironment(bed, home), log);

    ASSERT_TRUE(said(log, "tunedeck: firmware Firmware Version: 1.2.00", 20s));
    // The mandatory update is applied as the reply arrives; the window keeps
    // serving while the updater runs beside it.
    ASSERT_TRUE(said(log, std::string("tunedeck: status ") + online::firmware_messages::kUpdaterRunning, 20s));
    EXPECT_TRUE(bed.waitForLog("add /dev/hidraw1 2368:8002")) << bed.log();
    ASSERT_TRUE(said(log, std::string("tunedeck: status ") + online::firmware_messages::kUpdateSucceeded, 60s));
    EXPECT_TRUE(said(log, "tunedeck: firmware Firmware Version: 2.0.00", 15s));

    EXPECT_TRUE(dir.read("flash.bin") == image) << "the pedal holds the catalog's image byte for byte";
    EXPECT_TRUE(bed.waitForLog("add /dev/hidraw2 2368:0003")) << "back in normal mode on a new node: " << bed.log();
    EXPECT_EQ(e2e::readText(log).find("tunedeck: error"), std::string::npos) << e2e::readText(log);
    EXPECT_FALSE(anyFileNamed(home.path(), online::kFirmwareFileName)) << "Tunedeck deleted its file";
    EXPECT_TRUE(tunedeck.running());
    EXPECT_EQ(tunedeck.stop(10s), 0) << e2e::readText(log);
    EXPECT_EQ(bed.findings(), "");
}
