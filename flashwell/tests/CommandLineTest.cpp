/*
 * Checks that text built by joinArguments and parsed by parseCommandLine gives back the -path: and
 * -id: values, whatever their spaces, quoting or order. Also checks that a request is complete
 * only when it has both values, that exitCodeFor returns 0 for a successful update alone, and that
 * parseIdentityText reads the vid and pid hex numbers.
 */
#include "flashwell/CommandLine.h"
#include "flashwell/UpdaterDevice.h"

#include <gtest/gtest.h>

using namespace flashwell;

TEST(CommandLine, JoinedArgumentsKeepQuotedPathsWithSpaces)
{
    struct Case {
        const char* name;
        std::vector<std::string> argv;
        std::string path, identity;
    } cases[] = {
        {"one argument each, as a shell passes them",
         {"/usr/bin/flashwell", "--headless", "-path:/home/a b/fw update.sfu", "-id:vid_2368&pid_8002"},
         "/home/a b/fw update.sfu",
         "vid_2368&pid_8002"},
        {"quotation marks inside the argument, as the caller builds it",
         {"flashwell", "-path:\"/tmp/my dir/firmwareUpdate.sfu\"", "-id:vid_2368&pid_8002"},
         "/tmp/my dir/firmwareUpdate.sfu",
         "vid_2368&pid_8002"},
        {"identity first", {"flashwell", "-id:VID_2368&PID_8002", "-path:x.sfu"}, "x.sfu", "VID_2368&PID_8002"},
        {"path that contains the keys",
         {"flashwell", "-path:/srv/a-id:b/c -path:d.sfu", "-id:vid_2368&pid_8002"},
         "/srv/a-id:b/c -path:d.sfu",
         "vid_2368&pid_8002"},
    };
    // Each argv is joined into one string and then parsed, so the test covers the round trip. The
    // last case needs the path to keep the "-id:" and "-path:" text inside its own argument.
    for (const auto& c : cases) {
        auto r = parseCommandLine(joinArguments(c.argv));
        ASSERT_TRUE(r.complete()) << c.name;
        EXPECT_EQ(*r.path, c.path) << c.name;
        EXPECT_EQ(*r.identity, c.identity) << c.name;
    }
}

TEST(CommandLine, RawTextAsTheCallerFormatsIt)
{
    // " -path:\"%s\" -id:vid_%04x&pid_%04x" after the program path: the
    // identity runs to the end of the text.
    auto r = parseCommandLine("C:\\Flashwell\\flashwell.exe -path:\"C:\\Users\\A B\\firmwareUpdate.sfu\" "
                              "-id:vid_2368&pid_8002");
    // The quotation marks are removed from the path, and the unquoted identity ends where the text
    // ends.
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(*r.path, "C:\\Users\\A B\\firmwareUpdate.sfu");
    EXPECT_EQ(*r.identity, "vid_2368&pid_8002");
}

TEST(CommandLine, OnlyOneOfTheTwoIsNotACommandLineUpdate)
{
    // A path alone, an identity alone, empty text or just the program name all leave the request
    // incomplete.
    EXPECT_FALSE(parseCommandLine(joinArguments({"flashwell", "-path:a.sfu"})).complete());
    EXPECT_FALSE(parseCommandLine(joinArguments({"flashwell", "-id:vid_2368&pid_8002"})).complete());
    EXPECT_FALSE(parseCommandLine("").complete());
    EXPECT_FALSE(parseCommandLine(joinArguments({"flashwell"})).complete());
}

TEST(CommandLine, OnlyASuccessfulUpdateExitsWithZero)
{
    EXPECT_EQ(exitCodeFor(RunOutcome::UpdateSucceeded), 0);
    // Every other outcome exits with 1, including an interactive run and a second instance.
    for (auto o :
         {RunOutcome::UpdateFailed, RunOutcome::Interactive, RunOutcome::SecondInstance, RunOutcome::StartupFailed})
        EXPECT_EQ(exitCodeFor(o), 1);
}

TEST(IdentityText, ReadsTheHexNumbersInAnyLetterCase)
{
    struct Case {
        const char* text;
        std::optional<DeviceIdentity> expected;
    } cases[] = {
        {"vid_2368&pid_8003", DeviceIdentity{0x2368, 0x8003}},
        {"VID_2368&PID_8002", DeviceIdentity{0x2368, 0x8002}},
        {"Vid_abCD&piD_00Ef", DeviceIdentity{0xABCD, 0x00EF}},
        {"vid_2368&pid_3", DeviceIdentity{0x2368, 0x0003}},
        {"vid_2368", std::nullopt},
        {"vid_&pid_8002", std::nullopt},
        {"vid_12345&pid_8002", std::nullopt},
        {"", std::nullopt},
    };
    // Letter case is ignored in both the prefixes and the digits, and "pid_3" reads as 0x0003. A
    // missing pid, an empty number, five digits or empty text all give nullopt.
    for (const auto& c : cases)
        EXPECT_EQ(parseIdentityText(c.text), c.expected) << c.text;
}
