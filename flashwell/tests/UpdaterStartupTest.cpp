#include "flashwell/UpdaterStartup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <unistd.h>

using namespace flashwell;

namespace {

std::string uniqueName()
{
    return "flashwell-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
}

} // namespace

TEST(UpdaterStartup, OnlyAStartWithoutArgumentsYieldsToARunningInstance)
{
    struct Case {
        const char* label;
        bool firstHasArguments, secondHasArguments;
        bool secondRuns;
        int raises;
    } cases[] = {
        {"interactive after interactive", false, false, false, 1},
        {"interactive after command line", true, false, false, 1},
        {"command line after interactive", false, true, true, 0},
        {"command line after command line", true, true, true, 0},
    };
    for (const auto& c : cases) {
        const std::string name = uniqueName();
        std::atomic<int> raises{0};
        std::unique_ptr<platform::SingleInstance> first, second;
        ASSERT_TRUE(claimInstance(
            c.firstHasArguments, [&] { ++raises; }, first, name.c_str()))
            << c.label;
        ASSERT_NE(first, nullptr) << c.label << ": the first start holds the name";
        EXPECT_EQ(claimInstance(c.secondHasArguments, {}, second, name.c_str()), c.secondRuns) << c.label;
        EXPECT_EQ(second, nullptr) << c.label;
        EXPECT_EQ(raises.load(), c.raises) << c.label;
    }
}

TEST(UpdaterStartup, TheNameIsFreeOnceTheFirstInstanceEnds)
{
    const std::string name = uniqueName();
    std::unique_ptr<platform::SingleInstance> first, next;
    ASSERT_TRUE(claimInstance(false, {}, first, name.c_str()));
    first.reset();
    EXPECT_TRUE(claimInstance(false, {}, next, name.c_str()));
    EXPECT_NE(next, nullptr);
}
