// tunedeck as a user starts it: a real window on an X server (Xvfb), the
// pedal from pedal-sim, the offer from update-server --catalog. The window
// shows the offer, a picture of it is taken, and the server saw the pedal's
// request.
#include "tests/e2e/common/ChildProcess.h"
#include "tests/e2e/common/PrivateDisplay.h"
#include "tests/e2e/common/UpdateServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

using e2e::readText;

// Width and height of a PNG file from its header; 0, 0 when it is none.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path)
{
    // Reads the whole file. Fewer than 24 bytes cannot hold both header fields, and bytes 1 to 3
    // of a PNG signature spell "PNG". Anything else gives {0, 0}, which fails the size checks
    // below.
    const std::string b = readText(path);
    if (b.size() < 24 || b.compare(1, 3, "PNG") != 0)
        return {0, 0};
    // Builds a big-endian 32-bit word from four bytes. Each char goes through uint8_t first so a
    // byte with its high bit set does not sign-extend; for example, 00 00 02 80 gives 0x280 = 640.
    auto word = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 8 | static_cast<uint8_t>(b[at + 3]);
    };
    // After the 8-byte signature come the 4-byte chunk length and the 4-byte "IHDR" type, so the
    // width sits at offset 16 and the height at 20.
    return {word(16), word(20)};
}

class TunedeckE2ETest : public ::testing::Test {
protected:
    // The order matters. The simulator's socket must exist before anything connects to it. The
    // registry file can only be written once the server is ready, since it carries the server's
    // address. The display comes last.
    void SetUp() override
    {
        m_sim = std::make_unique<e2e::Background>(
            std::vector<std::string>{PEDAL_SIM, "--socket", m_dir.file("pedal.sock"), "--firmware", "1.2.0", "--uid",
                                     "A1A2A3A4A5A6A7A8A9AAABAC"});
        // Without this wait, the server and tunedeck could look for the socket before pedal-sim
        // has created it.
        ASSERT_TRUE(e2e::waitForPath(m_dir.file("pedal.sock")));
        m_server = std::make_unique<e2e::UpdateServerProcess>(
            UPDATE_SERVER, m_dir,
            std::vector<std::string>{"--catalog", EXAMPLE_CATALOG, "--log", m_dir.file("requests.log")});
        ASSERT_TRUE(m_server->ready()) << m_server->output();
        // A registry file in .reg text form. Its UpdateServer value is the address tunedeck
        // reaches through QZ_REGISTRY in environment().
        std::ofstream(m_dir.file("registry.reg")) << "Windows Registry Editor Version 5.00\n\n"
                                                  << "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"
                                                  << "\"UpdateServer\"=\"" << m_server->address() << "\"\n";
        // name() is empty when no X server could be started; environment() and the test then fall
        // back to the offscreen platform.
        m_display = std::make_unique<e2e::PrivateDisplay>(m_dir);
    }

    // TUNEDECK_SNAPSHOT_DIR puts tunedeck-main.png in m_dir, where the test reads it.
    // QT_SCALE_FACTOR=1 keeps the snapshot at the unscaled 640×440 the test checks.
    std::vector<std::string> environment() const
    {
        std::vector<std::string> env = {
            "QZ_HID=sim:" + m_dir.file("pedal.sock"), "QZ_REGISTRY=" + m_dir.file("registry.reg"),
            "XDG_DATA_HOME=" + m_dir.path(),          "TUNEDECK_ANNOUNCE=1",
            "TUNEDECK_SNAPSHOT_DIR=" + m_dir.path(),  "QT_SCALE_FACTOR=1"};
        // With no X display, Qt draws offscreen and no DISPLAY is set. Otherwise xcb draws on the
        // private server.
        if (m_display->name().empty()) {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        } else {
            env.push_back("DISPLAY=" + m_display->name());
            env.push_back("QT_QPA_PLATFORM=xcb");
        }
        return env;
    }

    // Declared first, so it is built before the processes that use its files and, since members
    // are destroyed in reverse order, destroyed after them.
    e2e::TempDir m_dir;
    std::unique_ptr<e2e::Background> m_sim;
    std::unique_ptr<e2e::UpdateServerProcess> m_server;
    std::unique_ptr<e2e::PrivateDisplay> m_display;
};

TEST_F(TunedeckE2ETest, ShowsTheOfferForThePedalAndTheServerSawItsRequest)
{
    if (m_display->name().empty())
        std::printf("Xvfb is not installed: the window runs on the offscreen platform\n");
    const std::string log = m_dir.file("tunedeck.out");
    e2e::Background tunedeck({TUNEDECK}, environment(), log);
    // The snapshot line is the signal: only after it do the output checks and the PNG read below
    // run. The log is printed if 30 s pass without it.
    ASSERT_TRUE(
        e2e::waitUntil([&] { return readText(log).find("tunedeck-main.png written") != std::string::npos; }, 30s))
        << readText(log);
    const std::string out = readText(log);
    EXPECT_NE(out.find("tunedeck: shown"), std::string::npos) << out;
    // The catalog's mandatory configuration is applied at once; the tempo map
    // and the notice are offered.
    EXPECT_NE(out.find("tunedeck: updates 2"), std::string::npos) << out;

    // A missing or malformed file yields 0, 0 and fails both checks.
    const auto [width, height] = pngSize(m_dir.file("tunedeck-main.png"));
    EXPECT_EQ(width, 640u);
    EXPECT_EQ(height, 440u);

    // The screen capture runs only when both a real X display and ImageMagick's import exist; on
    // the offscreen platform it is skipped.
    const std::string import = e2e::findOnPath("import");
    if (!m_display->name().empty() && !import.empty()) {
        const std::string shot = m_dir.file("screen.png");
        const auto r = e2e::run({import, "-display", m_display->name(), "-window", "root", shot});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The whole root window is captured, so its size is the private display's 1024×768.
        EXPECT_EQ(pngSize(shot), (std::pair<uint32_t, uint32_t>{1024, 768}));
        // The window is centred on the screen: its middle is not the X
        // server's black background.
        const auto probe =
            e2e::run({"/usr/bin/convert", shot, "-crop", "1x1+512+384", "-format", "%[fx:int(255*mean)]", "info:"});
        // The fx expression prints the mean intensity of the 1×1 crop at the screen centre (512,
        // 384), scaled to 0–255. "0" means black background there.
        EXPECT_NE(probe.out, "0") << "nothing shown at the middle of the screen";
    }
    // Tunedeck must stay up after checking for updates rather than exit.
    EXPECT_TRUE(tunedeck.running()) << "still running after the update check";

    // The server's --log file. The pedal's firmware 1.2.0 from SetUp appears as "010200", and its
    // --uid appears verbatim as UDID.
    const std::string requests = readText(m_dir.file("requests.log"));
    EXPECT_NE(requests.find("POST /myquorvane/request.cfm {\"config\":\""), std::string::npos) << requests;
    EXPECT_NE(requests.find(R"("version":"010200","modelID":0003)"), std::string::npos) << requests;
    EXPECT_NE(requests.find(R"("UDID":"A1A2A3A4A5A6A7A8A9AAABAC")"), std::string::npos) << requests;
}

} // namespace
