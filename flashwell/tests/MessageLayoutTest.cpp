/*
 * Tests wrapToWidth, fitToBox and shortenToWidth with a measure that makes every character 10
 * pixels wide, so each width reads as a character count. Wrapping breaks at spaces and splits
 * words that are too wide. fitToBox shortens lines onto one when there are too many.
 * shortenToWidth keeps the head and the tail around "...".
 */
#include "flashwell/MessageLayout.h"

#include <gtest/gtest.h>

using namespace flashwell;

namespace {

// Every character 10 pixels wide.
int tenEach(std::string_view text)
{
    // Only bytes that are not UTF-8 continuation bytes (10xxxxxx) are counted, so the two-byte
    // "\xc3\xa9" measures 10, not 20.
    int characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return characters * 10;
}

using Lines = std::vector<std::string>;

} // namespace

TEST(MessageLayout, LinesAreBrokenAtSpacesIntoLinesThatFit)
{
    struct Case {
        const char* label;
        Lines in;
        int width;
        Lines out;
    } cases[] = {
        {"fits", {"Device: Pedal"}, 130, {"Device: Pedal"}},
        {"one break", {"Ready to update"}, 100, {"Ready to", "update"}},
        {"several lines, each on its own", {"aa bb cc", "dd"}, 50, {"aa bb", "cc", "dd"}},
        {"exactly the width", {"abcde fghij"}, 50, {"abcde", "fghij"}},
        {"spaces in a row", {"ab   cd"}, 50, {"ab cd"}},
        {"a word wider than the box", {"Version: 123456789012"}, 50, {"Versi", "on:", "12345", "67890", "12"}},
        {"an empty line stays", {"a", "", "b"}, 50, {"a", "", "b"}},
        {"characters of several bytes stay whole", {"\xc3\xa9\xc3\xa9\xc3\xa9"}, 20, {"\xc3\xa9\xc3\xa9", "\xc3\xa9"}},
        {"narrower than one character", {"abc"}, 5, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        const Lines wrapped = wrapToWidth(c.in, c.width, tenEach);
        EXPECT_EQ(wrapped, c.out) << c.label;
        // Below 10 even one character overflows, so the width bound is checked only from 10 up.
        if (c.width >= 10)
            for (const auto& line : wrapped)
                EXPECT_LE(tenEach(line), c.width) << c.label << ": " << line;
    }
}

TEST(MessageLayout, TooManyLinesForTheBoxShortenTheLineBrokenIntoMostOnOne)
{
    struct Case {
        const char* label;
        Lines in;
        int maxLines;
        Lines out;
    } cases[] = {
        {"fits broken", {"aaa bbb", "cc"}, 3, {"aaa", "bbb", "cc"}},
        {"one line too many", {"aaa bbb", "cc"}, 2, {"a...b", "cc"}},
        {"the line broken into most goes first",
         {"aaa bbb", "cc dd ee ff gg hh", "gg"},
         5,
         {"aaa", "bbb", "c...h", "gg"}},
        {"both when needed", {"aaa bbb", "cc dd ee ff gg hh"}, 2, {"a...b", "c...h"}},
        {"more given lines than the box holds: each on one", {"a", "b", "c ddddd"}, 2, {"a", "b", "c...d"}},
    };
    // Width 50 holds five characters. With the limit of 2 lines, "aaa bbb" would need its own two
    // lines and push "cc" out, so it is put back on one line as "a...b", exactly 50 wide.
    for (const auto& c : cases)
        EXPECT_EQ(fitToBox(c.in, 50, c.maxLines, tenEach), c.out) << c.label;
}

TEST(MessageLayout, ShorteningKeepsHeadAndTailAroundAnEllipsis)
{
    struct Case {
        std::string in;
        int width;
        std::string out;
    } cases[] = {
        {"short", 50, "short"},
        {"Device: ABCDEFGHIJ", 90, "Dev...HIJ"},
        {"Device: ABCDEFGHIJ", 100, "Devi...HIJ"},
        {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9", 60, "\xc3\xa9\xc3\xa9...\xc3\xa9"},
        {"abcdef", 30, "..."},
    };
    for (const auto& c : cases) {
        // At width 90 the head and the tail get 3 characters each around the 3-character ellipsis
        // ("Dev...HIJ"). At width 100 the extra character goes to the head.
        EXPECT_EQ(shortenToWidth(c.in, c.width, tenEach), c.out) << c.in;
        // The ellipsis alone is 30 wide, so "abcdef" at width 30 is left as just "..." and the
        // bound never drops below 30.
        EXPECT_LE(tenEach(shortenToWidth(c.in, c.width, tenEach)), std::max(c.width, 30)) << c.in;
    }
}
