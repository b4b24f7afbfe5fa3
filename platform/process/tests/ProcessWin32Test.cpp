// Starting programs on Windows, with a child of the tests' own that tells
// what it was given.
#include "platform/process/ChildProcess.h"
#include "platform/process/ProcessRunner.h"
#include "platform/process/ProgramSearch.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cerrno>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

namespace {

std::string child()
{
    // The test child is built beside the test executable; the dereference assumes the folder can
    // be read.
    return *platform::ownExecutableFolder() + "\\exit_with_child.exe";
}

std::string report()
{
    // The process id in the name keeps test processes running at the same time from sharing a
    // report file.
    return *platform::ownExecutableFolder() + "\\child-arguments-" + std::to_string(::GetCurrentProcessId()) + ".txt";
}

std::string readReport()
{
    std::ifstream in(report(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ProcessWin32, RunWaitsGivesTheExitCodeAndTheArgumentsArriveWhole)
{
    // The child writes the arguments after its first two, one per line, and exits with 7. The
    // space, the embedded quotes and the trailing backslash test the quoting end to end.
    const auto outcome =
        platform::runProcess(child(), {report(), "7", "-path:C:\\a b\\firmwareUpdate.sfu", "say \"hi\"", "C:\\end\\"});
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 7);
    EXPECT_EQ(readReport(), "-path:C:\\a b\\firmwareUpdate.sfu\nsay \"hi\"\nC:\\end\\\n");
    ::DeleteFileA(report().c_str());
}

TEST(ProcessWin32, ChildReportsItsEndOnceOnItsWatcher)
{
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<int> codes;
    auto started =
        platform::ChildProcess::start(child(), {report(), "3"}, [&](const platform::ProcessOutcome& outcome) {
            // The completion runs on the watcher thread, so the mutex guards codes against the
            // test thread.
            std::lock_guard lock(mutex);
            codes.push_back(outcome.exitCode);
            ended.notify_all();
        });
    ASSERT_TRUE(started);
    EXPECT_GT(started->pid(), 0);
    std::unique_lock lock(mutex);
    // Waits up to 20 seconds. Comparing with {3} then shows a single call with the child's exit
    // code.
    ASSERT_TRUE(ended.wait_for(lock, std::chrono::seconds(20), [&] { return !codes.empty(); }));
    EXPECT_EQ(codes, std::vector<int>{3});
    ::DeleteFileA(report().c_str());
}

TEST(ProcessWin32, MissingProgramIsRefusedWithTheReason)
{
    platform::ProcessOutcome failure;
    // A null completion is accepted; the failure must carry ENOENT.
    auto started = platform::ChildProcess::start("C:\\no\\such\\program.exe", {}, nullptr, &failure);
    EXPECT_FALSE(started);
    EXPECT_EQ(failure.errorCode, ENOENT);
    EXPECT_FALSE(platform::runProcess("C:\\no\\such\\program.exe", {}).started);
}

TEST(ProcessWin32, ProgramsAreFoundBesideUsWithOrWithoutTheirExtension)
{
    const auto folder = platform::ownExecutableFolder();
    ASSERT_TRUE(folder);
    char self[MAX_PATH] = {};
    ::GetModuleFileNameA(nullptr, self, sizeof self);
    // The file name alone, cut after the folder and its separator.
    std::string name = std::string(self).substr(folder->size() + 1);
    EXPECT_EQ(platform::findProgram(name, folder), std::string(self));
    // Dropping ".exe" checks that findProgram adds the extension back.
    name.resize(name.size() - 4); // without ".exe"
    EXPECT_EQ(platform::findProgram(name, folder), std::string(self));
    // Neither "no-such-program" nor "no-such-program.exe" exists beside the test.
    EXPECT_FALSE(platform::findProgram("no-such-program", folder));
}

} // namespace
