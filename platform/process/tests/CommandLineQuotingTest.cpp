/*
 * Checks quotedArgument against fixed expected strings. On Windows it also checks that
 * CommandLineToArgvW parses the quoted command line back into the same vector.
 */
#include "platform/process/CommandLineQuoting.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include <shellapi.h>
#endif

namespace {

struct Case {
    const char* argument;
    const char* quoted;
};

// Paths with spaces, the updater's -path: and -id: tokens, and the escapes
// the C runtime's parser needs.
const Case kCases[] = {
    {"", R"("")"},
    {R"(C:\Program Files\Quorvane\flashwell.exe)", R"("C:\Program Files\Quorvane\flashwell.exe")"},
    {R"(-path:C:\Users\a b\firmwareUpdate.sfu)", R"("-path:C:\Users\a b\firmwareUpdate.sfu")"},
    {R"(say "hi")", R"("say \"hi\"")"},
    {R"(C:\folder\)", R"("C:\folder\\")"},
    {R"(a\"b)", R"("a\\\"b")"},
    {R"(a\\b)", R"("a\\b")"},
};

TEST(CommandLineQuoting, EachArgumentIsQuotedAndEscaped)
{
    for (const Case& c : kCases)
        EXPECT_EQ(platform::quotedArgument(c.argument), c.quoted) << c.argument;
}

#ifdef _WIN32
// The system's own parser gives back the very vector.
TEST(CommandLineQuoting, TheSystemParsesTheVectorBack)
{
    std::vector<std::string> arguments;
    for (const Case& c : kCases)
        arguments.push_back(c.argument);
    const std::string line = platform::quotedCommandLine(R"(C:\x y\flashwell.exe)", arguments);
    // Widening char by char is correct only for ASCII, which every case is.
    const std::wstring wide(line.begin(), line.end());
    int count = 0;
    LPWSTR* parsed = ::CommandLineToArgvW(wide.c_str(), &count);
    ASSERT_NE(parsed, nullptr);
    // The count includes the program name, hence the + 1 and the loop starting at 1.
    ASSERT_EQ(count, static_cast<int>(arguments.size()) + 1);
    for (int i = 1; i < count; ++i) {
        const std::wstring back(parsed[i]);
        EXPECT_EQ(std::string(back.begin(), back.end()), arguments[static_cast<std::size_t>(i - 1)]);
    }
    ::LocalFree(parsed);
}
#endif

} // namespace
