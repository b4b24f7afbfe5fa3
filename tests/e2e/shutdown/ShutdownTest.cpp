// A window program told to stop (SIGTERM, as when a session ends or a script
// stops it) shuts down as a closed window does: it exits with the code of a
// closed window and has kept its window position in its settings file for
// the next start.
#include "tests/e2e/common/ChildProcess.h"

#include <gtest/gtest.h>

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

} // namespace
