/*
 * Exercises how a WorkerThread ends. A thread that ends within the bound is joined. One stuck past
 * the bound is adopted and later joined through joinAdoptedThreads. Destruction returns without
 * waiting. leaveProcess either ends the process with the given code while an adopted thread still
 * runs, or hands the code back when none is left.
 */
#include "base/WorkerThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

using namespace std::chrono_literals;

TEST(WorkerThread, StopJoinsAThreadThatEnds)
{
    std::atomic<bool> stopRequested{false};
    std::atomic<int> passes{0};
    // The body captures locals by reference; this holds only because stop is expected to join it
    // before they go out of scope.
    base::WorkerThread worker("loop", [&] {
        while (!stopRequested)
            ++passes;
    });
    EXPECT_TRUE(worker.running());
    stopRequested = true;
    EXPECT_TRUE(worker.stop(5000ms));
    EXPECT_FALSE(worker.running());
    EXPECT_EQ(base::adoptedThreadCount(), 0u);
}

TEST(WorkerThread, AThreadStuckPastTheBoundIsAdoptedAndJoinedLater)
{
    // The adopted thread must own what it waits on. The promise is shared-owned, and the lambda
    // captures the shared_future by value, so both outlive the worker.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    const auto before = std::chrono::steady_clock::now();
    {
        base::WorkerThread worker("stuck", [released] { released.wait(); });
        EXPECT_FALSE(worker.stop(50ms));
    }
    // The owner went on at once: the bound, not the thread, decided.
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2000ms);
    EXPECT_EQ(base::adoptedThreadCount(), 1u);
    // 20 ms is too short while the thread still waits on the future, so false is expected.
    EXPECT_FALSE(base::joinAdoptedThreads(20ms));
    release->set_value();
    EXPECT_TRUE(base::joinAdoptedThreads(5000ms));
    EXPECT_EQ(base::adoptedThreadCount(), 0u);
}

TEST(WorkerThread, DestructionNeverWaits)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto before = std::chrono::steady_clock::now();
    {
        // The destructor stops with a bound of zero, so the block ends at once and the thread is
        // adopted.
        base::WorkerThread worker("stuck", [released] { released.wait(); });
    }
    EXPECT_LT(std::chrono::steady_clock::now() - before, 2000ms);
    release.set_value();
    // Joins the adopted thread, so later tests start with a count of zero.
    EXPECT_TRUE(base::joinAdoptedThreads(5000ms));
}

TEST(WorkerThreadDeathTest, LeavingWithAStuckThreadKeepsTheExitCode)
{
    // The threadsafe style runs the death test in a freshly started copy of the test program, so a
    // stuck thread there cannot affect this process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::promise<void> never;
            std::shared_future<void> blocked = never.get_future().share();
            base::WorkerThread worker("stuck", [blocked] { blocked.wait(); });
            worker.stop(0ms);
            const auto before = std::chrono::steady_clock::now();
            base::leaveProcess(3);
            // Not reached: leaveProcess ended the process.
            std::exit(std::chrono::steady_clock::now() - before > 2000ms ? 9 : 8);
        },
        testing::ExitedWithCode(3), "");
}

TEST(WorkerThread, LeavingWithNothingAdoptedAnswersTheCode)
{
    // Nothing is adopted at this point, so the code comes back for main to return.
    EXPECT_EQ(base::leaveProcess(7), 7);
}
