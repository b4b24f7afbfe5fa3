// A window program told to stop (SIGTERM, as when a session ends or a script
// stops it) shuts down as a closed window does: it exits with the code of a
// closed window and has kept its window position in its settings file for
// the next start.
#include "tests/e2e/common/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

using e2e::readText;

using namespace std::chrono_literals;

struct Program {
    const char* name;
    const char* path;
    const char* announce; // the variable that makes it say when it is shown
    const char* shown;
    int closedCode; // the exit code when the user closes the window
};

class Shutdown : public ::testing::TestWithParam<Program> {};

TEST_P(Shutdown, SigtermEndsTheProgramCleanlyAndKeepsTheWindowPosition)
{
    const Program& program = GetParam();
    e2e::TempDir dir;
    const std::string registry = dir.file("registry.reg");
    // No pedal and an update server that is not there: nothing outside the
    // test is touched.
    std::ofstream(registry) << "Windows Registry Editor Version 5.00\n\n"
                            << "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"
                            << "\"UpdateServer\"=\"127.0.0.1:1\"\n";
    const std::string log = dir.file("out.log");
    e2e::Background running({program.path},
                            {"QT_QPA_PLATFORM=offscreen", "QZ_HID=sim:" + dir.file("no-pedal.sock"),
                             "QZ_REGISTRY=" + registry, "XDG_DATA_HOME=" + dir.path(),
                             "QZ_INSTANCE_TAG=shutdown-" + std::to_string(::getpid()),
                             std::string(program.announce) + "=1"},
                            log);
    ASSERT_TRUE(e2e::waitUntil([&] { return readText(log).find(program.shown) != std::string::npos; }, 20s))
        << readText(log);
    EXPECT_EQ(readText(registry).find("MainWindow_p"), std::string::npos) << "nothing kept before the end";

    EXPECT_EQ(running.stop(10s), program.closedCode) << readText(log);
    EXPECT_NE(readText(registry).find("\"MainWindow_p\"=dword:"), std::string::npos) << readText(registry);
}

INSTANTIATE_TEST_SUITE_P(WindowPrograms, Shutdown,
                         ::testing::Values(Program{"tunedeck", TUNEDECK, "TUNEDECK_ANNOUNCE", "tunedeck: shown", 0},
                                           // an interactive session ends with 1
                                           Program{"flashwell", FLASHWELL, "FLASHWELL_ANNOUNCE", "flashwell: shown",
                                                   1}),
                         [](const auto& info) { return std::string(info.param.name); });

// A silent pedal and an update server that accepts and never answers:
// closing still ends the program at once, keeping its exit code.
TEST(ShutdownUnderFaults, TunedeckWithASilentPedalAndAHungServerEndsWithinASecond)
{
    e2e::TempDir dir;
    const std::string socket = dir.file("pedal.sock");
    e2e::Background pedal({PEDAL_SIM, "--socket", socket, "--fault", "silent"});
    ASSERT_TRUE(e2e::waitForPath(socket));
    const std::string serverLog = dir.file("server.log");
    e2e::Background server({UPDATE_SERVER, "--port", "0", "--never-answer"}, {}, serverLog);
    std::string port;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            const std::string text = readText(serverLog);
            const auto colon = text.rfind(':');
            if (colon == std::string::npos || text.find('\n', colon) == std::string::npos)
                return false;
            port = text.substr(colon + 1, text.find('\n', colon) - colon - 1);
            return true;
        },
        10s));
    const std::string registry = dir.file("registry.reg");
    std::ofstream(registry) << "Windows Registry Editor Version 5.00\n\n"
                            << "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"
                            << "\"UpdateServer\"=\"127.0.0.1:" << port << "\"\n";
    const std::string log = dir.file("out.log");
    e2e::Background tunedeck({TUNEDECK},
                             {"QT_QPA_PLATFORM=offscreen", "QZ_HID=sim:" + socket, "QZ_REGISTRY=" + registry,
                              "XDG_DATA_HOME=" + dir.path(), "TUNEDECK_ANNOUNCE=1"},
                             log);
    ASSERT_TRUE(e2e::waitUntil([&] { return readText(log).find("tunedeck: shown") != std::string::npos; }, 20s));
    // The pedal is being asked for its identity, which never comes.
    ASSERT_TRUE(e2e::waitUntil([&] { return readText(log).find("Reading the pedal") != std::string::npos; }, 10s))
        << readText(log);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(tunedeck.stop(10s), 0) << readText(log);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms);
}

// A firmware write is never cut short by a stop signal: it is taken up once
// the image is written, and the update ends as it would have.
TEST(ShutdownUnderFaults, FlashwellFinishesItsWriteBeforeATermEndsIt)
{
    e2e::TempDir dir;
    const std::string socket = dir.file("pedal.sock");
    const std::string flashed = dir.file("flash.bin");
    e2e::Background pedal(
        {PEDAL_SIM, "--socket", socket, "--mode", "update", "--flash-out", flashed, "--fault", "late=20"});
    ASSERT_TRUE(e2e::waitForPath(socket));
    std::vector<std::uint8_t> image(64 * 1024); // 64 pages
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::string raw = dir.write("image.bin", image);
    const std::string file = dir.file("fw.sfu");
    ASSERT_EQ(e2e::run({SFUTOOL, "pack", "--vid", "0x2368", "--pid", "0x8002", "--name", "Tuner Pedal", "--version",
                        "9.0.0", raw, file})
                  .exitCode,
              0);
    const std::string log = dir.file("out.log");
    e2e::Background flashwell({FLASHWELL, "-path:" + file, "-id:vid_2368&pid_8002"},
                              {"QT_QPA_PLATFORM=offscreen", "QZ_HID=sim:" + socket,
                               "QZ_REGISTRY=" + dir.file("registry.reg"), "FLASHWELL_ANNOUNCE=1",
                               "QZ_INSTANCE_TAG=shutdown-flash-" + std::to_string(::getpid())},
                              log);
    // Stopped once the first pages are in, long before the last.
    ASSERT_TRUE(e2e::waitUntil([&] { return readText(log).find("shown") != std::string::npos; }, 20s));
    const auto pagesWritten = [&] {
        const std::string status = e2e::run({PEDAL_SIM, "ctl", socket, "status"}).out;
        const auto at = status.find("pages=");
        return at == std::string::npos ? -1 : std::atoi(status.c_str() + at + 6);
    };
    ASSERT_TRUE(e2e::waitUntil([&] { return pagesWritten() > 0; }, 20s));
    const int pagesWhenStopped = pagesWritten();
    ASSERT_LT(pagesWhenStopped, 48) << "the write was too quick to be stopped in the middle";
    EXPECT_EQ(flashwell.stop(60s), 0) << "the update ended as it would have: " << readText(log);
    EXPECT_EQ(dir.read("flash.bin"), image) << "the whole image was written";
}

} // namespace
