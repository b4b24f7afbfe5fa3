// pedalctl check and apply against pedal-sim and the reference update
// server, as a user would run them.
#include "platform/settings/SettingsStore.h"
#include "tests/e2e/common/ChildProcess.h"
#include "tests/e2e/common/UpdateServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using e2e::run;
using namespace std::chrono_literals;

namespace {

using e2e::readText;

// Each test gets its own temporary folder, a pedal-sim in normal mode with firmware 1.2.0 and the
// uid kUid, and a catalog. Each test starts the update server itself, so it can replace
// catalog.txt first.
class OnlineUpdateTest : public ::testing::Test {
protected:
    // kUid is passed to pedal-sim and comes back as the UDID in the request document the server
    // logs.
    static constexpr const char* kUid = "A1A2A3A4A5A6A7A8A9AAABAC";

    void SetUp() override
    {
        m_sim = std::make_unique<e2e::Background>(
            std::vector<std::string>{PEDAL_SIM, "--socket", socket(), "--uid", kUid, "--firmware", "1.2.0"});
        // Waiting for the socket file keeps pedalctl from running before the simulator listens.
        // Without it the first command could report that no pedal is connected.
        ASSERT_TRUE(e2e::waitForPath(socket())) << "pedal-sim did not start";
        writeCatalog();
    }

    // A mandatory configuration for normal-mode pedals older than 1.3.0, an
    // optional tempo map and a notice.
    void writeCatalog()
    {
        // There are 80 bytes filled with i * 7 + 3, so byte 0 is 3 and byte 1 is 10. The pattern
        // lets a read back be compared byte for byte.
        m_config.resize(80);
        for (size_t i = 0; i < m_config.size(); ++i)
            m_config[i] = static_cast<uint8_t>(i * 7 + 3);
        // Bytes 12 and 13 hold the length 80, low byte first, the same header layout that
        // PedalctlTest's configuration() builds.
        m_config[12] = 80;
        m_config[13] = 0;
        writeBytes(m_dir.file("config.bin"), m_config);
        writeBytes(m_dir.file("tempo.bin"), {0x42, 0x10, 0xE0, 0x2E});
        // The simulated pedal reports model 0003 and version 010200, so the first, third and
        // fourth lines apply to it and the model 8002 line does not. check lists them in this
        // order, so index 0 is the configuration and index 1 the tempo map.
        std::ofstream(m_dir.file("catalog.txt"))
            << "status Welcome, pedal\n"
            << "closeURL /myquorvane/close.cfm\n"
            << "update model=0003 firmware=<010300 type=config mandatory=1 file=config.bin message=New configuration\n"
            << "update model=8002 type=config mandatory=1 file=config.bin message=Never for this pedal\n"
            << "update model=0003 type=tempo-map file=tempo.bin message=Demo tempo map\n"
            << "update type=notice message=Read the manual\n";
    }

    void startServer()
    {
        // The server takes its catalog from the temporary folder and logs each request to
        // requests.log, which the tests search for the documents pedalctl sent.
        m_server = std::make_unique<e2e::UpdateServerProcess>(
            UPDATE_SERVER, m_dir, std::vector<std::string>{"--catalog", m_dir.path(), "--log", log()});
        ASSERT_TRUE(m_server->ready()) << "update-server did not start: " << m_server->output();
    }

    // Each run points pedalctl at the simulator's socket and at the registry file where
    // installUpdater stores the updater path. It also uses the temporary folder as its data home,
    // where the temporary firmware file is written.
    e2e::RunResult pedalctl(std::vector<std::string> args)
    {
        args.insert(args.begin(), PEDALCTL);
        return run(args, {"QZ_HID=sim:" + socket(), "QZ_REGISTRY=" + m_dir.file("registry.reg"),
                          "XDG_DATA_HOME=" + m_dir.path()});
    }

    // Reads an area through pedalctl into <which>.out and returns its bytes. A failed read is
    // recorded as a test failure and yields whatever the file holds.
    std::vector<uint8_t> readArea(const std::string& which)
    {
        auto r = pedalctl({"read", which, "-o", m_dir.file(which + ".out")});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::ifstream in(m_dir.file(which + ".out"), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    std::string socket() const { return m_dir.file("pedal.sock"); }
    std::string log() const { return m_dir.file("requests.log"); }
    std::string server() const { return m_server->address(); }

    e2e::TempDir m_dir;
    std::unique_ptr<e2e::Background> m_sim;
    std::unique_ptr<e2e::UpdateServerProcess> m_server;
    std::vector<uint8_t> m_config;
};

TEST_F(OnlineUpdateTest, CheckListsTheOfferAndChangesNothing)
{
    startServer();
    const auto before = readArea("config");
    auto r = pedalctl({"check", "--server", server()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "config\tmandatory\tNew configuration\n"
                     "tempo map\toptional\tDemo tempo map\n"
                     "notice\toptional\tRead the manual\n"
                     "status: Welcome, pedal\n");
    // check must not write: the configuration read before and after it is the same.
    EXPECT_EQ(readArea("config"), before);

    // The server saw the request document as the pedal describes itself.
    const std::string requests = readText(log());
    EXPECT_NE(requests.find("POST /myquorvane/request.cfm {\"config\":\""), std::string::npos) << requests;
    // Firmware 1.2.0 appears as version "010200", two digits per part, and the UDID is kUid.
    EXPECT_NE(
        requests.find(
            R"("userSettings":"","clientID":7406,"clientVersion":"01000003","version":"010200","modelID":0003,"UDID":"A1A2A3A4A5A6A7A8A9AAABAC"})"),
        std::string::npos)
        << requests;
    // Leaving with the pedal connected calls the close URL with the same document.
    EXPECT_NE(requests.find("POST /myquorvane/close.cfm {\"config\":\""), std::string::npos) << requests;
}

TEST_F(OnlineUpdateTest, ApplyWritesTheMandatoryConfigurationAndTheChosenUpdate)
{
    startServer();
    // Without --index only the mandatory configuration is applied; the tempo map and the notice
    // are left alone.
    auto r = pedalctl({"apply", "--server", server()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "applied\tconfig\tok\tNew configuration\nstatus: Welcome, pedal\n");
    EXPECT_EQ(readArea("config"), m_config);

    // The next request carries the configuration read back from the pedal.
    r = pedalctl({"apply", "--server", server(), "--index", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("applied\ttempo map\tok\tDemo tempo map\n"), std::string::npos) << r.out;
    const auto tempo = readArea("tempo-map");
    ASSERT_GE(tempo.size(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(tempo.begin(), tempo.begin() + 4), (std::vector<uint8_t>{0x42, 0x10, 0xE0, 0x2E}));
    // The expected hex is upper case, two digits per byte, so the first bytes 3 and 10 give
    // "030A".
    std::string configHex;
    for (uint8_t b : m_config) {
        static const char* digits = "0123456789ABCDEF";
        configHex += digits[b >> 4];
        configHex += digits[b & 15];
    }
    EXPECT_NE(readText(log()).find("{\"config\":\"" + configHex + "\""), std::string::npos);

    // The catalog offers far fewer than eight updates, so index 7 is refused with exit code 1.
    r = pedalctl({"apply", "--server", server(), "--index", "7"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no update with index 7"), std::string::npos) << r.err;
}

// A stand-in updater that records its arguments and the file it was given.
void installUpdater(const e2e::TempDir& dir, int exitCode)
{
    const std::string script = dir.file("updater.sh");
    // The script writes each argument on its own line and strips -path:" and the closing quote
    // from the first argument to get the file's path. It then copies that file and exits with
    // exitCode.
    std::ofstream(script) << "#!/bin/sh\n"
                          << "printf '%s\\n' \"$@\" > '" << dir.file("updater-args.txt") << "'\n"
                          << "f=$(printf '%s' \"$1\" | sed 's/^-path:\"//; s/\"$//')\n"
                          << "cp \"$f\" '" << dir.file("updater-got.sfu") << "'\n"
                          << "exit " << exitCode << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    platform::SettingsStore settings(dir.file("registry.reg"));
    // The updater's path goes into the same registry file that pedalctl is pointed at through
    // QZ_REGISTRY.
    ASSERT_TRUE(settings.setString("SOFTWARE\\Quorvane Zorada\\Firmware Updater", "path", script));
}

TEST_F(OnlineUpdateTest, FirmwareGoesToTheUpdaterWithThePedalInUpdateMode)
{
    const std::vector<uint8_t> image = {'K', 'E', 'L', 'B', 'I', 'X', 'F', 'W', 9, 8, 7};
    writeBytes(m_dir.file("fw.sfu"), image);
    std::ofstream(m_dir.file("catalog.txt"))
        << "update model=0003 type=firmware file=fw.sfu version=2.0 message=Firmware 2.0\n";
    installUpdater(m_dir, 0);
    startServer();
    auto r = pedalctl({"apply", "--server", server(), "--index", "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "applied\tfirmware\tok\tFirmware 2.0\nstatus: Connected to network\n");
    // pedalctl writes the image to this file in its data folder and hands its path to the updater
    // together with the update-mode id. The file must be gone once the updater has ended.
    const std::string temp = m_dir.path() + "/quorvane-zorada/firmwareUpdate.sfu";
    EXPECT_EQ(readText(m_dir.file("updater-args.txt")), "-path:\"" + temp + "\"\n-id:vid_2368&pid_8002\n");
    EXPECT_EQ(readText(m_dir.file("updater-got.sfu")), std::string(image.begin(), image.end()));
    EXPECT_FALSE(std::filesystem::exists(temp));
    auto info = pedalctl({"info"});
    EXPECT_NE(info.out.find("mode: update"), std::string::npos) << info.out << info.err;
}

TEST_F(OnlineUpdateTest, FailingUpdaterIsReported)
{
    writeBytes(m_dir.file("fw.sfu"), {1, 2, 3});
    std::ofstream(m_dir.file("catalog.txt")) << "update type=firmware file=fw.sfu message=Firmware\n";
    installUpdater(m_dir, 1);
    startServer();
    // The catalog line names no model, so it is offered to this pedal. The updater's exit code 1
    // marks the firmware row "failed" and makes pedalctl exit with 1.
    auto r = pedalctl({"apply", "--server", server(), "--all"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("Firmware Update Failed. You may need to disconnect and reconnect your device."),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.out.find("applied\tfirmware\tfailed\tFirmware\n"), std::string::npos) << r.out;
}

TEST_F(OnlineUpdateTest, NoServerSaysSoPlainly)
{
    // Nothing listens on the server's port once it has gone.
    startServer();
    // The address is taken before reset because server() dereferences m_server, which is null
    // afterwards.
    const std::string address = server();
    m_server.reset();
    auto r = pedalctl({"check", "--server", address});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "status: Unable to connect to server.\n");
}

TEST_F(OnlineUpdateTest, NoPedalIsExitCodeTwo)
{
    // With the simulator gone, nothing answers on the socket. No server is started, and the
    // missing pedal alone leads to exit code 2.
    m_sim.reset();
    auto r = pedalctl({"check", "--server", "127.0.0.1:9"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("no pedal connected"), std::string::npos) << r.err;
}

TEST_F(OnlineUpdateTest, BadServerAddressIsRefused)
{
    // 99999 is above 65535, the largest TCP port, so the address is refused. No server is started
    // in this test.
    auto r = pedalctl({"check", "--server", "host:99999"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("bad server address"), std::string::npos) << r.err;
}

} // namespace
