/*
 * Tests ChildProcess on POSIX with /bin/sh children that run until a gate file appears, so the
 * test decides when each child ends. The cases check that start returns before the end, that the
 * completion comes once with the exit code, that a missing program is refused with ENOENT, and
 * that destroying the object leaves the child running and calls nothing.
 */
#include "platform/process/ChildProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

fs::path uniqueName(const char* stem)
{
    // A random suffix keeps runs that share the temp folder from sharing a gate.
    return fs::path(testing::TempDir()) / (std::string(stem) + std::to_string(std::random_device{}()));
}

// A child that runs until `gate` exists, then exits with `code`.
std::vector<std::string> waitForGate(const fs::path& gate, int code)
{
    // With sh -c, the word after the script becomes $0, so the gate path reaches the script
    // without being quoted inside it; the loop checks every 10 ms.
    return {"-c", "while [ ! -e \"$0\" ]; do sleep 0.01; done; exit " + std::to_string(code), gate.string()};
}

TEST(ChildProcess, StartReturnsAtOnceAndReportsTheEndOnce)
{
    const fs::path gate = uniqueName("qz-child-gate-");
    std::promise<platform::ProcessOutcome> ended;
    std::atomic<int> calls{0};
    auto child = platform::ChildProcess::start("/bin/sh", waitForGate(gate, 7), [&](const platform::ProcessOutcome& o) {
        // Every call is counted, but the promise is set only on the first, so a second call shows
        // up in calls instead of throwing from set_value.
        if (calls++ == 0)
            ended.set_value(o);
    });
    ASSERT_NE(child, nullptr);
    auto result = ended.get_future();
    // The child cannot end before the gate exists: the start did not wait.
    EXPECT_FALSE(child->finished());
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

    // Creating the gate lets the child leave its loop and exit with 7.
    std::ofstream(gate.string()).put('x');
    ASSERT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const platform::ProcessOutcome outcome = result.get();
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 7);
    child.reset(); // joins the watcher: every call it made has returned
    EXPECT_EQ(calls.load(), 1);
    fs::remove(gate);
}

TEST(ChildProcess, MissingProgramIsRefusedWithTheSystemError)
{
    platform::ProcessOutcome failure;
    bool called = false;
    auto child = platform::ChildProcess::start(
        "/nonexistent/updater", {}, [&](const auto&) { called = true; }, &failure);
    EXPECT_EQ(child, nullptr);
    EXPECT_FALSE(failure.started);
    EXPECT_EQ(failure.errorCode, ENOENT);
    EXPECT_FALSE(called);
}

TEST(ChildProcess, DestroyingTheWatcherLeavesTheChildRunningAndCallsNothing)
{
    const fs::path gate = uniqueName("qz-child-gate-");
    std::atomic<bool> called{false};
    auto child = platform::ChildProcess::start("/bin/sh", waitForGate(gate, 0), [&](const auto&) { called = true; });
    ASSERT_NE(child, nullptr);
    const int pid = child->pid();
    child.reset(); // must return although the child still runs
    // Signal 0 only checks that the process exists; the gate was never made, so the child is still
    // looping.
    EXPECT_EQ(::kill(pid, 0), 0) << "the child was not killed";
    EXPECT_FALSE(called.load());
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

} // namespace
