// One interactive flashwell per user, with the real program on the offscreen
// platform: a plain second start raises the first and ends with 1, a start
// with arguments runs beside it, and a killed instance blocks nothing.
#include "tests/e2e/common/ChildProcess.h"

#include <gtest/gtest.h>

#include <csignal>

#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Each test gets its own folder and tag. A window is started in the background with its output in
// NAME.log, and the tests wait by polling that log for a line.
class FlashwellInstances : public ::testing::Test {
protected:
    std::vector<std::string> environment() const
    {
        // The random tag keeps these instances apart from those of any other test or run. The
        // registry lives in the test folder, and the HID socket names a file that nothing serves,
        // so no pedal is found.
        return {"QT_QPA_PLATFORM=offscreen", "FLASHWELL_ANNOUNCE=1", "QZ_INSTANCE_TAG=" + m_tag,
                "QZ_REGISTRY=" + m_dir.file("registry.reg"), "QZ_HID=sim:" + m_dir.file("no-pedal.sock")};
    }
    std::unique_ptr<e2e::Background> startWindow(const std::string& name, std::vector<std::string> arguments = {})
    {
        // The program path goes first, so arguments holds only what follows it.
        arguments.insert(arguments.begin(), FLASHWELL);
        return std::make_unique<e2e::Background>(arguments, environment(), m_dir.file(name + ".log"));
    }
    std::string log(const std::string& name) const
    {
        // The whole log is read again on each call; before the file exists, this gives an empty
        // text.
        std::ifstream in(m_dir.file(name + ".log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    bool waitForLog(const std::string& name, const std::string& text, std::chrono::milliseconds limit = 10s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        // Polls every 20 ms, and returns false once the limit has passed without the text.
        while (log(name).find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(20ms);
        }
        return true;
    }

    e2e::TempDir m_dir;
    // The tag comes from std::random_device, so each fixture gets a value of its own.
    std::string m_tag = std::to_string(std::random_device{}());
};

TEST_F(FlashwellInstances, APlainSecondStartRaisesTheFirstAndEndsWithOne)
{
    auto first = startWindow("first");
    ASSERT_TRUE(waitForLog("first", "flashwell: shown")) << log("first");
    // The second start is run to its end, with a 10-second limit.
    auto second = e2e::run({FLASHWELL}, environment(), 10s);
    EXPECT_EQ(second.exitCode, 1) << second.out << second.err;
    EXPECT_EQ(second.out.find("flashwell: shown"), std::string::npos) << "no second window";
    // The first instance must log that it was raised.
    EXPECT_TRUE(waitForLog("first", "flashwell: raised")) << log("first");
    EXPECT_TRUE(first->running());
}

TEST_F(FlashwellInstances, AStartWithArgumentsRunsBesideTheFirst)
{
    auto first = startWindow("first");
    ASSERT_TRUE(waitForLog("first", "flashwell: shown")) << log("first");
    // With -path and -id, the second start runs as a window of its own instead of handing over to
    // the first.
    auto second = startWindow("second", {"-path:" + m_dir.file("fw.sfu"), "-id:vid_2368&pid_8002"});
    EXPECT_TRUE(waitForLog("second", "flashwell: shown")) << log("second");
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(second->running());
    EXPECT_EQ(log("first").find("flashwell: raised"), std::string::npos) << "left alone";
}

TEST_F(FlashwellInstances, AKilledInstanceBlocksNothing)
{
    auto first = startWindow("first");
    ASSERT_TRUE(waitForLog("first", "flashwell: shown")) << log("first");
    // SIGKILL gives the first instance no chance to clean up, so the next start shows only if
    // nothing it left behind blocks it.
    ASSERT_EQ(::kill(first->pid(), SIGKILL), 0);
    first.reset();
    auto next = startWindow("next");
    EXPECT_TRUE(waitForLog("next", "flashwell: shown")) << log("next");
}

} // namespace
