/*
 * Tests ParseJson and its NodeArena. The parser reads a NUL-terminated writable buffer and builds
 * a JsonNode tree from arena memory, linked by parent, first and last child and next sibling.
 * Strings are unescaped in place, so they point into that buffer. A failed parse returns null and
 * reports the position, message and line through out-parameters. The tests pin down the lenient
 * grammar, integer wrapping and single-precision floats, the nesting and memory limits, and the
 * arena's block accounting.
 */
#include "online/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

using namespace online;

namespace {

// Copies the text and appends the NUL the parser needs. Buffer and arena live as long as the tree,
// because node strings point into the buffer and nodes live in the arena.
struct Parsed {
    std::vector<char> buffer;
    NodeArena arena{1024};
    JsonNode* root = nullptr;
    char* errorPos = nullptr;
    const char* errorDesc = nullptr;
    int errorLine = 0;

    explicit Parsed(const std::string& text) : buffer(text.begin(), text.end())
    {
        buffer.push_back('\0');
        root = ParseJson(buffer.data(), &errorPos, &errorDesc, &errorLine, arena);
    }
    // The error position as an offset from the buffer start, which the error table compares
    // directly.
    long errorOffset() const { return errorPos - buffer.data(); }
};

TEST(JsonReader, ReadsNestedDocumentWithNamesAndTypes)
{
    Parsed p(R"({"a": [1.5e2, -3, true, null], "s": "x\"y", "o": {"f": false}})");
    ASSERT_NE(p.root, nullptr);
    EXPECT_EQ(p.root->type, JsonType::Object);
    const JsonNode* a = p.root->child("a", JsonType::Array);
    ASSERT_NE(a, nullptr);
    const JsonNode* e = a->firstChild;
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, JsonType::Float);
    // 1.5e2 is typed Float even though its value is whole.
    EXPECT_FLOAT_EQ(e->floatValue, 150.0f);
    EXPECT_EQ(e->name, nullptr);
    e = e->nextSibling;
    EXPECT_EQ(e->type, JsonType::Integer);
    EXPECT_EQ(e->intValue, -3);
    e = e->nextSibling;
    EXPECT_EQ(e->type, JsonType::Boolean);
    EXPECT_EQ(e->intValue, 1);
    e = e->nextSibling;
    EXPECT_EQ(e->type, JsonType::Null);
    EXPECT_EQ(e->nextSibling, nullptr);
    EXPECT_EQ(a->lastChild, e);
    EXPECT_EQ(e->parent, a);
    EXPECT_STREQ(p.root->child("s", JsonType::String)->stringValue, "x\"y");
    const JsonNode* f = p.root->child("o", JsonType::Object)->child("f", JsonType::Boolean);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->intValue, 0);
}

TEST(JsonReader, NestingPastTheLimitFailsAtTheOpeningBracket)
{
    // kMaxJsonNesting opening brackets is the deepest text allowed. One more fails at offset
    // kMaxJsonNesting, the index of that extra bracket.
    const std::string open(kMaxJsonNesting, '[');
    Parsed deepest(open + std::string(kMaxJsonNesting, ']'));
    ASSERT_NE(deepest.root, nullptr);
    Parsed tooDeep(open + "[" + std::string(kMaxJsonNesting + 1, ']'));
    EXPECT_EQ(tooDeep.root, nullptr);
    EXPECT_STREQ(tooDeep.errorDesc, json_errors::kTooDeep);
    EXPECT_EQ(tooDeep.errorOffset(), kMaxJsonNesting);
    // Closing brackets give the depth back: siblings never add up.
    std::string siblings = "[";
    for (int i = 0; i < 1000; ++i)
        siblings += open.substr(1) + std::string(kMaxJsonNesting - 1, ']') + ",";
    siblings += "1]";
    EXPECT_NE(Parsed(siblings).root, nullptr);
}

TEST(JsonReader, NodeRefusedByTheArenaLimitIsAnError)
{
    std::vector<char> text;
    // Ten thousand one-integer elements need far more than 64 KiB of nodes.
    for (int i = 0; i < 10000; ++i) {
        text.push_back(i == 0 ? '[' : ',');
        text.push_back('1');
    }
    text.push_back(']');
    text.push_back('\0');
    NodeArena arena(1024);
    arena.setByteLimit(64 * 1024);
    char* errorPos = nullptr;
    const char* errorDesc = nullptr;
    int errorLine = 0;
    EXPECT_EQ(ParseJson(text.data(), &errorPos, &errorDesc, &errorLine, arena), nullptr);
    EXPECT_STREQ(errorDesc, json_errors::kOutOfMemory);
    EXPECT_LE(arena.bytesTaken(), 64u * 1024);
    // The arena stays at or under the 64 KiB limit but above 60 KiB, so it was filled nearly to
    // the limit before the node was refused.
    EXPECT_GT(arena.bytesTaken(), 60u * 1024);
}

TEST(JsonReader, IgnoresEverythingAfterTheRoot)
{
    // Parsing stops once the root closes. The second object and the trailing text, unclosed quote
    // included, are never read and raise no error.
    Parsed p(R"({"a":1} {"b":2} garbage ")");
    ASSERT_NE(p.root, nullptr);
    EXPECT_NE(p.root->child("a", JsonType::Integer), nullptr);
    EXPECT_EQ(p.root->child("b", JsonType::Integer), nullptr);
    EXPECT_EQ(p.errorDesc, nullptr);
}

TEST(JsonReader, NeedsNoColonBetweenKeyAndValue)
{
    // Without a colon, the next string is still taken as the key's value.
    Parsed p(R"({"a" "b"})");
    ASSERT_NE(p.root, nullptr);
    const JsonNode* a = p.root->child("a", JsonType::String);
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a->stringValue, "b");
    EXPECT_EQ(a->nextSibling, nullptr);
}

TEST(JsonReader, KeyWithoutValueIsDropped)
{
    // A key with no value before the comma leaves no node, so b becomes the first and only child.
    Parsed p(R"({"a":,"b":2})");
    ASSERT_NE(p.root, nullptr);
    const JsonNode* b = p.root->child("b", JsonType::Integer);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->intValue, 2);
    EXPECT_EQ(p.root->firstChild, b);
    EXPECT_EQ(b->nextSibling, nullptr);
}

// Empty input is not an error: root and errorDesc both stay null, so callers must check root as
// well.
TEST(JsonReader, EmptyTextGivesNoRootAndNoError)
{
    Parsed p("");
    EXPECT_EQ(p.root, nullptr);
    EXPECT_EQ(p.errorDesc, nullptr);
}

TEST(JsonReader, UnescapesInPlaceIncludingUnicode)
{
    Parsed p(R"(["\u00e9\u20AC\/\b\f\r\t\\", "a\u0000b"])");
    ASSERT_NE(p.root, nullptr);
    const char* s = p.root->firstChild->stringValue;
    EXPECT_EQ(std::string(s), std::string("\xC3\xA9\xE2\x82\xAC/\b\f\r\t\\"));
    // The escape for code point 0 ends the string.
    EXPECT_STREQ(p.root->firstChild->nextSibling->stringValue, "a");
    // Strings point into the caller's buffer.
    EXPECT_GE(s, p.buffer.data());
    EXPECT_LT(s, p.buffer.data() + p.buffer.size());
}

TEST(JsonReader, NumbersWrapAndRoundInSinglePrecision)
{
    // Integers are kept modulo 2^32: 2147483648 wraps to INT32_MIN and 4294967297 to 1. -0 is the
    // integer 0, 0.1 equals the nearest float, 3e50 overflows a float to infinity, and 1e with no
    // exponent digits reads as 1.
    Parsed p("[2147483648, -0, 4294967297, 0.1, 25e-1, 1E3, 3e50, 1e]");
    ASSERT_NE(p.root, nullptr);
    const JsonNode* n = p.root->firstChild;
    EXPECT_EQ(n->intValue, INT32_MIN);
    n = n->nextSibling;
    EXPECT_EQ(n->intValue, 0);
    n = n->nextSibling;
    EXPECT_EQ(n->intValue, 1);
    n = n->nextSibling;
    EXPECT_EQ(n->type, JsonType::Float);
    EXPECT_EQ(n->floatValue, 0.1f);
    n = n->nextSibling;
    EXPECT_FLOAT_EQ(n->floatValue, 2.5f);
    n = n->nextSibling;
    EXPECT_EQ(n->floatValue, 1000.0f);
    n = n->nextSibling;
    EXPECT_TRUE(std::isinf(n->floatValue));
    n = n->nextSibling;
    EXPECT_EQ(n->floatValue, 1.0f);
}

TEST(JsonReader, HugeExponentEndsQuickly)
{
    // Exponents far beyond any float range saturate: the positive one to infinity, the negative
    // one to 0.
    Parsed p("[1e99999999999999999999, 1e-99999999999]");
    ASSERT_NE(p.root, nullptr);
    EXPECT_TRUE(std::isinf(p.root->firstChild->floatValue));
    EXPECT_EQ(p.root->lastChild->floatValue, 0.0f);
}

struct ErrorCase {
    const char* text;
    const char* message;
    long offset; // -1: end of the text
    int line;
};

class JsonReaderErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(JsonReaderErrors, ReportsMessagePositionAndLine)
{
    const ErrorCase& c = GetParam();
    Parsed p(c.text);
    EXPECT_EQ(p.root, nullptr);
    ASSERT_NE(p.errorDesc, nullptr);
    EXPECT_STREQ(p.errorDesc, c.message);
    // An offset of -1 stands for the text's length, the position just past its last character.
    const long expected = c.offset < 0 ? static_cast<long>(std::string(c.text).size()) : c.offset;
    EXPECT_EQ(p.errorOffset(), expected);
    EXPECT_EQ(p.errorLine, c.line);
}

// "\"abc\"", "42" and " {}" all fail at offset 0, so the root must be an object or array and
// leading whitespace is not skipped. Names come from the index because the texts hold characters
// gtest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReaderErrors,
    ::testing::Values(ErrorCase{"\"abc\"", "Unexpected character", 0, 1}, ErrorCase{"42", "Unexpected character", 0, 1},
                      ErrorCase{" {}", "Unexpected character", 0, 1}, ErrorCase{"[1 :2]", "Unexpected character", 3, 1},
                      ErrorCase{"[1:2]", "Bad integer number", 1, 1},
                      ErrorCase{"{\"a\":12x}", "Bad integer number", 5, 1},
                      ErrorCase{"{\"a\":1.2.3}", "Bad float number", 5, 1},
                      ErrorCase{"{\"a\":\"x\\qy\"}", "Unrecognized escape sequence", 6, 1},
                      ErrorCase{"{\"a\":\"x\\u12G4\"}", "Bad unicode codepoint", 7, 1},
                      ErrorCase{"{\"a\":\"x\ty\"}", "Control characters not allowed in strings", 6, 1},
                      ErrorCase{"{\"a\":[1,2}", "Mismatch closing brace/bracket", 9, 1},
                      ErrorCase{"}", "Mismatch closing brace/bracket", 0, 1},
                      ErrorCase{"{\"a\":[1,2]", "Not all objects/arrays have been properly closed", -1, 1},
                      ErrorCase{"{\"a\":12", "Not all objects/arrays have been properly closed", -1, 1},
                      ErrorCase{"{\"a\":\"open", "Not all objects/arrays have been properly closed", -1, 1},
                      ErrorCase{"{\"a\":tru}", "Unknown identifier", 5, 1},
                      ErrorCase{"{\"a\":nil}", "Unknown identifier", 5, 1},
                      // Line feeds in the text count; line feeds decoded from escapes do not.
                      ErrorCase{"{\"a\":\"1\\n2\\n\",\n\"b\":1,\n\"c\":x}", "Unexpected character", 26, 3},
                      ErrorCase{"{\n\n\"a\":1x}", "Bad integer number", 7, 3}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(NodeArena, TakesOneBlockPerKilobyteOfNodes)
{
    NodeArena arena(1024);
    EXPECT_EQ(arena.blockCount(), 0u);
    // The test counts 1024 minus 32 bytes of each block as room for nodes. That many nodes fill
    // the first block, the next opens a second, and release drops every block.
    const size_t perBlock = (1024 - 32) / sizeof(JsonNode);
    for (size_t i = 0; i < perBlock; ++i)
        ASSERT_NE(arena.takeNode(), nullptr);
    EXPECT_EQ(arena.blockCount(), 1u);
    ASSERT_NE(arena.takeNode(), nullptr);
    EXPECT_EQ(arena.blockCount(), 2u);
    arena.release();
    EXPECT_EQ(arena.blockCount(), 0u);
}

TEST(NodeArena, SmallBlockSizeStillFitsOneNode)
{
    // An 8-byte block cannot hold a node, yet each takeNode still succeeds with a block of its
    // own: two nodes, two blocks.
    NodeArena arena(8);
    JsonNode* a = arena.takeNode();
    JsonNode* b = arena.takeNode();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(arena.blockCount(), 2u);
}

} // namespace
