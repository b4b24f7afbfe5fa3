/*
 * Tests for SingleInstance::claim on both backends. An AskToRaise start gets OtherRaised and fires
 * the owner's callback, while a LeaveAlone start gets OtherRunning and fires nothing. Handed-over
 * text arrives byte for byte up to kMaxHandOver, and a longer text is Failed without reaching the
 * owner. Each test uses a fresh name and holds its instances in unique_ptrs that destroy them at
 * its end. On Linux, two more tests hold open a raw client that never finishes its request, and
 * fork a child that exits without destructors, to show that neither blocks a later start.
 */
#include "platform/instance/SingleInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <future>
#include <random>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using platform::SingleInstance;
using namespace std::chrono_literals;

// A process id plus a random draw, so parallel runs and successive tests do not share a name.
std::string uniqueName()
{
#ifdef _WIN32
    const auto process = ::GetCurrentProcessId();
#else
    const auto process = ::getpid();
#endif
    return "test-" + std::to_string(process) + "-" + std::to_string(std::random_device{}());
}

TEST(SingleInstance, SecondStartRaisesTheFirstAndDoesNotOwn)
{
    const std::string name = uniqueName();
    // The callback runs on the listener thread; the promise gives the test a bounded wait, and a
    // second raise would make set_value throw.
    std::promise<void> raised;
    std::unique_ptr<SingleInstance> first;
    ASSERT_EQ(SingleInstance::claim(
                  name, [&](const std::string&) { raised.set_value(); }, first),
              SingleInstance::Claim::Owner);
    ASSERT_NE(first, nullptr);

    std::unique_ptr<SingleInstance> second;
    // An empty RaiseRequest is enough for a start that is not expected to own.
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
                  name, [&](const std::string&) { ++raises; }, first),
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

TEST(SingleInstance, ARaisingStartHandsItsTextToTheOwner)
{
    // Each case gets its own owner under a fresh name, so each promise is set once.
    struct Case {
        const char* label;
        std::string text;
    } cases[] = {
        {"nothing", ""},
        {"a path with spaces and quotes", "/home/me/my \"firmware\"/pedal 1.3.sfu"},
        {"bytes that are not text", std::string("a\0b\xff\n", 5)},
        {"the longest text", std::string(SingleInstance::kMaxHandOver, 'x')},
    };
    for (const auto& c : cases) {
        const std::string name = uniqueName();
        std::promise<std::string> handed;
        std::unique_ptr<SingleInstance> first;
        ASSERT_EQ(SingleInstance::claim(
                      name, [&](const std::string& text) { handed.set_value(text); }, first),
                  SingleInstance::Claim::Owner)
            << c.label;
        std::unique_ptr<SingleInstance> second;
        EXPECT_EQ(SingleInstance::claim(name, {}, second, SingleInstance::WhenTaken::AskToRaise, c.text),
                  SingleInstance::Claim::OtherRaised)
            << c.label;
        auto future = handed.get_future();
        ASSERT_EQ(future.wait_for(5s), std::future_status::ready) << c.label;
        // Whole strings are compared, so a dropped or altered byte, or a wrong length, fails.
        EXPECT_EQ(future.get(), c.text) << c.label;
    }
}

TEST(SingleInstance, ATextTooLongIsNeitherSentNorTaken)
{
    const std::string name = uniqueName();
    std::atomic<int> raises{0};
    std::unique_ptr<SingleInstance> first;
    ASSERT_EQ(SingleInstance::claim(
                  name, [&](const std::string&) { ++raises; }, first),
              SingleInstance::Claim::Owner);
    std::unique_ptr<SingleInstance> second;
    // kMaxHandOver + 1 bytes is refused by claim's size check before the owner is contacted.
    EXPECT_EQ(SingleInstance::claim(name, {}, second, SingleInstance::WhenTaken::AskToRaise,
                                    std::string(SingleInstance::kMaxHandOver + 1, 'x')),
              SingleInstance::Claim::Failed);
    // The owner still answers the next start, having seen nothing before.
    EXPECT_EQ(SingleInstance::claim(name, {}, second), SingleInstance::Claim::OtherRaised);
    // The one raise comes from the empty-text start only.
    EXPECT_EQ(raises.load(), 1);
}

// A stray client and a crashed owner, on the Linux socket.
#ifndef _WIN32
TEST(SingleInstance, ARequestThatNeverEndsIsNotTakenAndBlocksNoLaterStart)
{
    const std::string name = uniqueName();
    std::atomic<int> raises{0};
    std::unique_ptr<SingleInstance> first;
    ASSERT_EQ(SingleInstance::claim(
                  name, [&](const std::string&) { ++raises; }, first),
              SingleInstance::Claim::Owner);
    // A stray client: the request byte and part of a text, then silence with
    // the connection held open.
    const int stray = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(stray, 0);
    // Zero-initialised, so sun_path[0] stays 0 and the text after it is an abstract-namespace
    // name: the one the test expects the owner to listen on for this user.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = "qz-" + std::to_string(::getuid()) + "-" + name;
    std::memcpy(address.sun_path + 1, text.data(), text.size());
    // The length counts the leading zero byte and the text, with no terminator, since abstract
    // names are matched by their exact length.
    ASSERT_EQ(::connect(stray, reinterpret_cast<const sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + text.size())),
              0);
    // Ten bytes and no terminator; MSG_NOSIGNAL keeps a closed connection from raising SIGPIPE.
    ASSERT_EQ(::send(stray, "R/tmp/half", 10, MSG_NOSIGNAL), 10);
    // The listener gives up on it within its wait and answers the next.
    std::unique_ptr<SingleInstance> second;
    // Succeeds only if the owner answers this second client while the stray connection is still
    // held open.
    EXPECT_EQ(SingleInstance::claim(name, {}, second, SingleInstance::WhenTaken::AskToRaise, "/tmp/whole.sfu"),
              SingleInstance::Claim::OtherRaised);
    EXPECT_EQ(raises.load(), 1) << "only the whole request was taken";
    ::close(stray);
}

#endif

TEST(SingleInstance, TheNameIsFreeAgainWhenTheOwnerEnds)
{
    const std::string name = uniqueName();
    std::unique_ptr<SingleInstance> first;
    ASSERT_EQ(SingleInstance::claim(name, {}, first), SingleInstance::Claim::Owner);
    // The destructor stops listening, so the same process can claim the name again.
    first.reset();
    std::unique_ptr<SingleInstance> next;
    EXPECT_EQ(SingleInstance::claim(name, {}, next), SingleInstance::Claim::Owner);
}

#ifndef _WIN32
TEST(SingleInstance, ACrashedOwnerNeverBlocksTheNextStart)
{
    const std::string name = uniqueName();
    // Forked before any claim, so the child's listener and socket exist only in the child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::unique_ptr<SingleInstance> owner;
        const bool owned = SingleInstance::claim(name, {}, owner) == SingleInstance::Claim::Owner;
        ::_exit(owned ? 0 : 1); // no destructor: as if it crashed
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 0 shows that the child did become Owner, so the name was held when it died.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::unique_ptr<SingleInstance> next;
    // No cleanup ran in the child, so Owner here shows the system dropped its hold when the
    // process ended.
    EXPECT_EQ(SingleInstance::claim(name, {}, next), SingleInstance::Claim::Owner);
}

#endif

TEST(SingleInstance, DifferentNamesDoNotMeet)
{
    std::unique_ptr<SingleInstance> a, b;
    // Two calls give two different names, so both starts own at once and neither sees the other.
    EXPECT_EQ(SingleInstance::claim(uniqueName(), {}, a), SingleInstance::Claim::Owner);
    EXPECT_EQ(SingleInstance::claim(uniqueName(), {}, b), SingleInstance::Claim::Owner);
}

} // namespace
