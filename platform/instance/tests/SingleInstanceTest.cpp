#include "platform/instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::SingleInstance;
using namespace std::chrono_literals;

std::string uniqueName()
{
    return "test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
}

TEST(SingleInstance, SecondStartRaisesTheFirstAndDoesNotOwn)
{
    const std::string name = uniqueName();
    std::promise<void> raised;
    std::unique_ptr<SingleInstance> first;
    ASSERT_EQ(SingleInstance::claim(
                  name, [&] { raised.set_value(); }, first),
              SingleInstance::Claim::Owner);
    ASSERT_NE(first, nullptr);

    std::unique_ptr<SingleInstance> second;
    EXPECT_EQ(SingleInstance::claim(name, {}, second), SingleInstance::Claim::OtherRaised);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(raised.get_future().wait_for(5s), std::future_status::ready) << "the first instance was asked to raise";
}

TEST(SingleInstance, AStartThatLeavesTheOwnerAloneDoesNotRaiseIt)
{
    const std::string name = uniqueName();
    std::atomic<int> raises{0};
    std::unique_ptr<SingleInstance> first;
    ASSERT_EQ(SingleInstance::claim(
                  name, [&] { ++raises; }, first),
              SingleInstance::Claim::Owner);
    std::unique_ptr<SingleInstance> second;
    EXPECT_EQ(SingleInstance::claim(name, {}, second, SingleInstance::WhenTaken::LeaveAlone),
              SingleInstance::Claim::OtherRunning);
    EXPECT_EQ(second, nullptr);
    // A raising start afterwards is answered, so the listener saw nothing
    // before it.
    std::unique_ptr<SingleInstance> third;
    EXPECT_EQ(SingleInstance::claim(name, {}, third), SingleInstance::Claim::OtherRaised);
    EXPECT_EQ(raises.load(), 1);
}

TEST(SingleInstance, TheNameIsFreeAgainWhenTheOwnerEnds)
{
    const std::string name = uniqueName();
    std::unique_ptr<SingleInstance> first;
    ASSERT_EQ(SingleInstance::claim(name, {}, first), SingleInstance::Claim::Owner);
    first.reset();
    std::unique_ptr<SingleInstance> next;
    EXPECT_EQ(SingleInstance::claim(name, {}, next), SingleInstance::Claim::Owner);
}

TEST(SingleInstance, ACrashedOwnerNeverBlocksTheNextStart)
{
    const std::string name = uniqueName();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<SingleInstance> owner;
        const bool owned = SingleInstance::claim(name, {}, owner) == SingleInstance::Claim::Owner;
        ::_exit(owned ? 0 : 1); // no destructor: as if it crashed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::unique_ptr<SingleInstance> next;
    EXPECT_EQ(SingleInstance::claim(name, {}, next), SingleInstance::Claim::Owner);
}

TEST(SingleInstance, DifferentNamesDoNotMeet)
{
    std::unique_ptr<SingleInstance> a, b;
    EXPECT_EQ(SingleInstance::claim(uniqueName(), {}, a), SingleInstance::Claim::Owner);
    EXPECT_EQ(SingleInstance::claim(uniqueName(), {}, b), SingleInstance::Claim::Owner);
}

} // namespace
