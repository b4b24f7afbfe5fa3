// A pedal whose node this user may not open (no udev rule: mode 0600, owned
// by root) is told apart from no pedal, by pedalctl, Flashwell and Tunedeck.
// The programs run as nobody: root opens any node whatever its mode.
#include "tests/e2e/common/PrivateDisplay.h"
#include "tests/e2e/common/UpdateServerProcess.h"
#include "tests/hidraw/HidrawBed.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

using hidraw_test::HidrawBed;

namespace {

constexpr const char* kRule = "70-quorvane-pedal.rules";

std::vector<std::string> asNobody(std::vector<std::string> argv)
{
    argv.insert(argv.begin(), {e2e::findOnPath("setpriv"), "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    return argv;
}

// A folder nobody may write to, for the programs' settings and files.
struct SharedFolder : e2e::TempDir {
    SharedFolder() { ::chmod(path().c_str(), 01777); }
};

class PermissionHidraw : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run the programs as another user";
        ASSERT_FALSE(e2e::findOnPath("setpriv").empty()) << "setpriv (util-linux) is missing";
    }
};

} // namespace

TEST_F(PermissionHidraw, PedalctlSaysConnectedButNotPermittedAndExitsOne)
{
    HidrawBed bed({"--node-mode", "0600", "--all-users"});
    ASSERT_TRUE(bed.ready()) << bed.log();
    auto env = bed.environment();
    env.push_back("QZ_TRACE=1");

    auto refused = e2e::run(asNobody({PEDALCTL, "info"}), env);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("the pedal is connected, but you may not open it"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(kRule), std::string::npos) << refused.err;
    // The trace carries the system's reason and hidapi's words.
    EXPECT_NE(refused.err.find("Permission denied (errno 13; /dev/hidraw0: Failed to open"), std::string::npos)
        << refused.err;

    // The same node opens for root: only the permission was missing.
    EXPECT_EQ(e2e::run({PEDALCTL, "info"}, env).exitCode, 0);

    // No pedal at all is still "not found", exit 2, for the same user.
    ASSERT_EQ(bed.control("unplug").exitCode, 0);
    ASSERT_TRUE(bed.waitForLog("remove /dev/hidraw0"));
    auto missing = e2e::run(asNobody({PEDALCTL, "info"}), env);
    EXPECT_EQ(missing.exitCode, 2) << missing.err;
    EXPECT_NE(missing.err.find("pedalctl: no pedal connected"), std::string::npos) << missing.err;
}

// check and apply talk to the update server about the pedal they read; one
// they may not open is said as such, and the server hears nothing.
TEST_F(PermissionHidraw, PedalctlCheckAndApplySayConnectedButNotPermittedAndSendNothing)
{
    HidrawBed bed({"--node-mode", "0600", "--all-users"});
    ASSERT_TRUE(bed.ready()) << bed.log();
    SharedFolder files;
    files.write("map.bin", std::vector<std::uint8_t>(64, 0x11));
    std::ofstream(files.file("catalog.txt")) << "status Pedal found\n"
                                             << "update type=tempo-map file=map.bin message=A new map\n";
    const std::string requests = files.file("requests.log");
    e2e::UpdateServerProcess server(UPDATE_SERVER, files, {"--catalog", files.path(), "--log", requests});
    ASSERT_TRUE(server.ready()) << server.output();
    auto env = bed.environment();
    env.push_back("QZ_REGISTRY=" + files.file("registry.reg"));
    env.push_back("HOME=" + files.path());
    env.push_back("XDG_CONFIG_HOME=" + files.path());

    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"check"}, std::vector<std::string>{"apply", "--all"}}) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> argv{PEDALCTL};
        argv.insert(argv.end(), command.begin(), command.end());
        argv.insert(argv.end(), {"--server", server.address()});
        auto refused = e2e::run(asNobody(argv), env, std::chrono::seconds(60));
        EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
        EXPECT_NE(refused.err.find("the pedal is connected, but you may not open it (Permission denied"),
                  std::string::npos)
            << refused.err;
        EXPECT_NE(refused.err.find(kRule), std::string::npos) << refused.err;
        EXPECT_EQ(e2e::readText(requests), "") << "a request went out for a pedal nothing was read from";
    }

    // Root may open it: the same check reaches the server and lists the offer.
    auto allowed = e2e::run({PEDALCTL, "check", "--server", server.address()}, env, std::chrono::seconds(60));
    EXPECT_EQ(allowed.exitCode, 0) << allowed.out << allowed.err;
    EXPECT_NE(allowed.out.find("A new map"), std::string::npos) << allowed.out;
    EXPECT_NE(e2e::readText(requests).find("\"UDID\":\"515A0017"), std::string::npos) << e2e::readText(requests);
}

TEST_F(PermissionHidraw, FlashwellSaysConnectedButNotPermitted)
{
    HidrawBed bed({"--mode", "update", "--node-mode", "0600", "--all-users"});
    ASSERT_TRUE(bed.ready()) << bed.log();
    SharedFolder files;
    const std::string raw = files.write("image.bin", std::vector<std::uint8_t>(4096, 0x5A));
    ASSERT_EQ(e2e::run({SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "Tuner Pedal", "--version",
                        "2.2.0", raw, files.file("fw.sfu")})
                  .exitCode,
              0);
    ::chmod(files.file("fw.sfu").c_str(), 0644);
    auto env = bed.environment();
    env.push_back("HOME=" + files.path());
    env.push_back("XDG_RUNTIME_DIR=" + files.path());
    auto r = e2e::run(asNobody({FLASHWELL, "--headless", "-path:" + files.file("fw.sfu"), "-id:vid_2368&pid_8002"}),
                      env, std::chrono::seconds(30));
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("The device is connected, but you may not open it."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(kRule), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Device not found"), std::string::npos) << r.out;
}

TEST_F(PermissionHidraw, TunedecksFirmwareLineSaysConnectedButNotPermitted)
{
    HidrawBed bed({"--node-mode", "0600", "--all-users"});
    ASSERT_TRUE(bed.ready()) << bed.log();
    SharedFolder files;
    auto env = bed.environment();
    for (const std::string& e :
         {"QZ_REGISTRY=" + files.file("registry.reg"), "HOME=" + files.path(), "XDG_DATA_HOME=" + files.path(),
          "XDG_CONFIG_HOME=" + files.path(), "XDG_RUNTIME_DIR=" + files.path(), std::string("TUNEDECK_ANNOUNCE=1"),
          std::string("QT_QPA_PLATFORM=offscreen")})
        env.push_back(e);
    const std::string log = files.file("tunedeck.out");
    e2e::Background tunedeck(asNobody({TUNEDECK}), env, log);
    EXPECT_TRUE(e2e::waitUntil(
        [&] {
            return e2e::readText(log).find("firmware Pedal connected, but you may not open it") != std::string::npos;
        },
        std::chrono::seconds(20)))
        << e2e::readText(log);
    EXPECT_TRUE(
        e2e::waitUntil([&] { return e2e::readText(log).find(kRule) != std::string::npos; }, std::chrono::seconds(5)))
        << e2e::readText(log);
}
