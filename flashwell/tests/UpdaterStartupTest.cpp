/*
 * Tests two startup helpers. claimInstance decides, for a kind of start and an instance name,
 * whether the process goes on running, and passes its request to whoever already holds the name.
 * fileToOpen turns the program's arguments into at most one absolute file path. Each claim uses a
 * fresh name. The first claim collects, through its callback, what later starts hand to it. The
 * second claim is given no callback, and the test checks its return value and that it ends up
 * holding nothing.
 */
#include "flashwell/UpdaterStartup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <random>
#include <unistd.h>

using namespace flashwell;

namespace {

// The process id plus a random number gives a name that no other test process, and no earlier
// case, has claimed.
std::string uniqueName()
{
    return "flashwell-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
}

} // namespace

TEST(UpdaterStartup, WindowAndFileStartsYieldToARunningInstanceACommandLineUpdateDoesNot)
{
    using K = StartKind;
    // secondRuns is what the second claimInstance returns. handedOver is what the first's callback
    // received. A window start sends an empty string. A file start sends the second start's path,
    // not the first's. A command-line update sends nothing and runs anyway.
    struct Case {
        const char* label;
        StartKind first, second;
        bool secondRuns;
        std::vector<std::string> handedOver; // what the first was raised with
    } cases[] = {
        {"window after window", K::Window, K::Window, false, {""}},
        {"window after command line", K::CommandLineUpdate, K::Window, false, {""}},
        {"command line after window", K::Window, K::CommandLineUpdate, true, {}},
        {"command line after command line", K::CommandLineUpdate, K::CommandLineUpdate, true, {}},
        {"file after window", K::Window, K::OpenFile, false, {"/home/me/pedal 1.3.sfu"}},
        {"file after file", K::OpenFile, K::OpenFile, false, {"/home/me/pedal 1.3.sfu"}},
        {"file after command line", K::CommandLineUpdate, K::OpenFile, false, {"/home/me/pedal 1.3.sfu"}},
    };
    for (const auto& c : cases) {
        const std::string name = uniqueName();
        // The callback fills handed and the end of the loop reads it; both take lock, so the read
        // sees every push.
        std::mutex lock;
        std::vector<std::string> handed;
        std::unique_ptr<platform::SingleInstance> first, second;
        ASSERT_TRUE(claimInstance(
            c.first,
            [&](const std::string& text) {
                std::lock_guard hold(lock);
                handed.push_back(text);
            },
            first, name.c_str(), "/home/me/first.sfu"))
            << c.label;
        // first keeps the name claimed for as long as it lives.
        ASSERT_NE(first, nullptr) << c.label << ": the first start holds the name";
        EXPECT_EQ(claimInstance(c.second, {}, second, name.c_str(), "/home/me/pedal 1.3.sfu"), c.secondRuns) << c.label;
        // Even a second start that runs is left holding nothing, so a command-line update never
        // takes the name.
        EXPECT_EQ(second, nullptr) << c.label;
        // The owner is answered after it took the request.
        std::lock_guard hold(lock);
        EXPECT_EQ(handed, c.handedOver) << c.label;
    }
}

// Only exactly one argument after the program name counts. It must be non-empty and must not start
// with '-', even inside quotes. A relative path is joined to the current folder without being
// normalised, so "fw/../pedal.sfu" keeps its "..".
TEST(UpdaterStartup, OneArgumentThatIsNoOptionIsAFileToOpenMadeAbsolute)
{
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::vector<std::string> arguments;
        std::optional<std::string> file;
    } cases[] = {
        {{"flashwell"}, std::nullopt},
        {{"flashwell", "/home/me/pedal 1.3.sfu"}, "/home/me/pedal 1.3.sfu"},
        {{"flashwell", "pedal.sfu"}, here + "/pedal.sfu"},
        {{"flashwell", "fw/../pedal.sfu"}, here + "/fw/../pedal.sfu"},
        {{"flashwell", "-path:/home/me/pedal.sfu"}, std::nullopt},
        {{"flashwell", "\"-path:/home/me/pedal.sfu\""}, std::nullopt},
        {{"flashwell", "-id:vid_2368&pid_8002"}, std::nullopt},
        {{"flashwell", "-path:/a.sfu", "-id:vid_2368&pid_8002"}, std::nullopt},
        {{"flashwell", "a.sfu", "b.sfu"}, std::nullopt},
        {{"flashwell", ""}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileToOpen(c.arguments), c.file) << (c.arguments.size() > 1 ? c.arguments[1] : "(none)");
}

// Resetting the owner frees the name, so the next window start both runs and holds it.
TEST(UpdaterStartup, TheNameIsFreeOnceTheFirstInstanceEnds)
{
    const std::string name = uniqueName();
    std::unique_ptr<platform::SingleInstance> first, next;
    ASSERT_TRUE(claimInstance(StartKind::Window, {}, first, name.c_str()));
    first.reset();
    EXPECT_TRUE(claimInstance(StartKind::Window, {}, next, name.c_str()));
    EXPECT_NE(next, nullptr);
}
