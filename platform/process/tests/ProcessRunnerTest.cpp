/*
 * Tests runProcess on POSIX through /bin/sh -c. The cases cover exit codes, including an end by
 * signal, arguments passed unaltered, the child leading its own session, and a missing program
 * reported as not started.
 */
#include "platform/process/ProcessRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

TEST(ProcessRunner, ReportsExitCodes)
{
    struct Case {
        const char* script;
        int exitCode;
    };
    // kill -TERM $$ ends the shell itself by signal 15, so the expected code is 128 + 15 = 143.
    for (const Case c : {Case{"exit 0", 0}, Case{"exit 1", 1}, Case{"exit 42", 42}, Case{"kill -TERM $$", 128 + 15}}) {
        auto outcome = platform::runProcess("/bin/sh", {"-c", c.script});
        EXPECT_TRUE(outcome.started) << c.script;
        EXPECT_EQ(outcome.exitCode, c.exitCode) << c.script;
    }
}

TEST(ProcessRunner, PassesArgumentsUninterpreted)
{
    const std::string out = testing::TempDir() + "qz-process-args-" + std::to_string(std::random_device{}()) + ".txt";
    // The script prints each positional parameter on its own line into the file named by $0. The
    // quotes, $HOME, ';', '&' and the empty string come back literally, so no shell parsed the
    // arguments.
    const std::vector<std::string> args = {
        "-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "-path:\"/tmp/a b/$HOME;x\"", "-id:vid_2368&pid_8003", ""};
    auto outcome = platform::runProcess("/bin/sh", args);
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 0);
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "-path:\"/tmp/a b/$HOME;x\"\n-id:vid_2368&pid_8003\n\n");
    std::remove(out.c_str());
}

TEST(ProcessRunner, TheChildRunsInASessionOfItsOwn)
{
    // A child in the starter's session and process group would get the
    // terminal's Ctrl-C and hang-up; it leads a session of its own instead.
    const std::string script = "sid=$(cut -d' ' -f6 /proc/$$/stat); [ \"$sid\" = \"$$\" ] && exit 0; exit 3";
    // Field 6 of /proc/<pid>/stat is the session id. It equals the shell's own pid only when the
    // shell leads its session, giving exit 0; otherwise the exit is 3.
    auto outcome = platform::runProcess("/bin/sh", {"-c", script});
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 0) << "the child is not its session's leader";
}

TEST(ProcessRunner, MissingProgramIsNotStarted)
{
    auto outcome = platform::runProcess("/nonexistent/updater", {"-path:\"x\""});
    EXPECT_FALSE(outcome.started);
    // Only a non-zero errorCode is required, not a particular value.
    EXPECT_NE(outcome.errorCode, 0);
}

} // namespace
