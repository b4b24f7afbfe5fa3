/*
 * Tests for ExclusiveClaim::take. Within one process, a second take of a held name reports
 * HeldElsewhere and leaves its pointer empty, while another name stays free. Resetting the holder
 * frees the name again. On POSIX, a forked child holds a name and is killed with SIGKILL, so the
 * name must come free with no cleanup code having run.
 */
#include "platform/instance/ExclusiveClaim.h"

#include <gtest/gtest.h>

#include <random>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using platform::ExclusiveClaim;

// The process id plus a random_device draw keep parallel test processes, and successive calls
// within one, from sharing a name.
std::string uniqueName()
{
#ifdef _WIN32
    const auto process = ::GetCurrentProcessId();
#else
    const auto process = ::getpid();
#endif
    return "test-" + std::to_string(process) + "-" + std::to_string(std::random_device{}());
}

TEST(ExclusiveClaim, OneHolderAtATimeUntilItLetsGo)
{
    const std::string name = uniqueName();
    std::string error;
    std::unique_ptr<ExclusiveClaim> first, second;
    // ASSERT, not EXPECT: every later check assumes first holds the name, and error carries the
    // reason if it does not.
    ASSERT_EQ(ExclusiveClaim::take(name, first, error), ExclusiveClaim::Outcome::Taken) << error;
    EXPECT_EQ(ExclusiveClaim::take(name, second, error), ExclusiveClaim::Outcome::HeldElsewhere);
    EXPECT_EQ(second, nullptr);
    // Another name is free.
    std::unique_ptr<ExclusiveClaim> other;
    EXPECT_EQ(ExclusiveClaim::take(name + "-other", other, error), ExclusiveClaim::Outcome::Taken);
    // Dropping the holder is the release; the retry reuses second, which the refused take left
    // empty.
    first.reset();
    EXPECT_EQ(ExclusiveClaim::take(name, second, error), ExclusiveClaim::Outcome::Taken);
}

#ifndef _WIN32
TEST(ExclusiveClaim, AHolderThatDiesLeavesNothingBehind)
{
    const std::string name = uniqueName();
    int ready[2];
    // The pipe orders the two processes: the child writes its byte only after take returns, so the
    // parent's check never races the child's claim. A 1 means the child got Taken.
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        std::unique_ptr<ExclusiveClaim> claim;
        const bool taken = ExclusiveClaim::take(name, claim, error) == ExclusiveClaim::Outcome::Taken;
        const char byte = taken ? 1 : 0;
        // After the byte, pause keeps the child and its claim alive until the parent's SIGKILL, so
        // no destructor ever releases it.
        [[maybe_unused]] auto n = ::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);
    std::string error;
    std::unique_ptr<ExclusiveClaim> claim;
    EXPECT_EQ(ExclusiveClaim::take(name, claim, error), ExclusiveClaim::Outcome::HeldElsewhere);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child ran no destructor, so Taken here shows the system freed the name when its holder
    // died.
    EXPECT_EQ(ExclusiveClaim::take(name, claim, error), ExclusiveClaim::Outcome::Taken) << error;
    ::close(ready[0]);
    ::close(ready[1]);
}

#endif

} // namespace
