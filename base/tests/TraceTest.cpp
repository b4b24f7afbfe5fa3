/*
 * Checks the trace functions. formatTrace cuts its output to the buffer and answers the length
 * written. trace writes to standard error only when QZ_TRACE was set before reloadTraceSetting
 * read it. traceStartMark lines go to an installed sink, carrying the milliseconds since the first
 * mark.
 */
#include "base/Trace.h"
#include "base/tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace base;

TEST(Trace, FormatsAndCutsLongOutputWithoutOverrun)
{
    char small[8];
    std::memset(small, 'x', sizeof small);
    // With a size of 6, five characters fit before the terminator: "value" out of "value=12345".
    // So the answer is 5, and small[6] keeps its 'x'.
    std::size_t n = formatTrace(small, 6, "%s=%d", "value", 12345);
    EXPECT_EQ(n, 5u);
    EXPECT_STREQ(small, "value");
    EXPECT_EQ(small[6], 'x') << "nothing written past the buffer";

    std::string big(30000, 'a');
    std::vector<char> buffer(kTraceBufferSize);
    // 30000 characters are more than the buffer holds, so the answer is its size less one for the
    // terminator.
    EXPECT_EQ(formatTrace(buffer.data(), buffer.size(), "%s", big.c_str()), kTraceBufferSize - 1);
}

TEST(Trace, WritesToStandardErrorOnlyWhenEnabled)
{
    base::testing::clearEnvironment("QZ_TRACE");
    // Each change to the environment is followed by a reload, so trace acts on the value just set.
    reloadTraceSetting();
    ::testing::internal::CaptureStderr();
    trace("hidden %d\n", 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    base::testing::setEnvironment("QZ_TRACE", "1");
    reloadTraceSetting();
    ::testing::internal::CaptureStderr();
    trace("shown %d\n", 2);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "shown 2\n");
    // Leaves tracing off again for the tests that follow.
    base::testing::clearEnvironment("QZ_TRACE");
    reloadTraceSetting();
}

TEST(Trace, StartMarksCountMillisecondsFromTheFirst)
{
    std::vector<std::string> lines;
    setTraceSink([&](std::string_view text) { lines.emplace_back(text); });
    traceStartMark("first");
    traceStartMark("second");
    // An empty sink replaces the lambda before the checks, so nothing keeps a reference to `lines`
    // once the test ends.
    setTraceSink({});
    ASSERT_EQ(lines.size(), 2u);
    double first = -1, second = -1;
    char what[16] = {};
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "start +%lf ms: %15s", &first, what), 2) << lines[0];
    EXPECT_STREQ(what, "first");
    ASSERT_EQ(std::sscanf(lines[1].c_str(), "start +%lf ms: %15s", &second, what), 2) << lines[1];
    EXPECT_STREQ(what, "second");
    EXPECT_GE(second, first);
}
