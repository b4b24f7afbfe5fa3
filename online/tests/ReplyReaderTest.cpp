/*
 * Tests readReply, which turns a service reply text into update records, images, help links and
 * the next request and close paths. It also tests the hex and bitmap helpers that the reply data
 * passes through. Most tests feed a literal JSON text through the Read helper and check the filled
 * ServiceReply. The budget tests build texts of several megabytes to check that deep nesting,
 * floods of tiny values and floods of records end in ReplyFault::OverBudget rather than being
 * read.
 */
#include "online/JsonReader.h"
#include "online/ServiceReply.h"

#include <gtest/gtest.h>

using namespace online;

namespace {

// Runs readReply once, on construction, and ok takes the result's boolean conversion. requestURL
// starts as "/before" so a test can tell a value the reply left alone from one it set or cleared.
struct Read {
    ServiceReply reply;
    std::string requestURL = "/before";
    std::string closeURL;
    bool ok;
    explicit Read(const std::string& text) { ok = static_cast<bool>(readReply(text, reply, requestURL, closeURL)); }
};

TEST(ReplyReader, FirmwareRecordFromTheExample)
{
    // "0A0b" mixes upper and lower case to show that both decode, giving the bytes 0x0A and 0x0B.
    Read r(R"({"updates":[{"type":"firmware","fileData":"0A0b","mandatory":"1","version":1.5}]})");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.reply.updates.size(), 1u);
    auto* fw = dynamic_cast<CQuorvaneFirmwareUpdate*>(r.reply.updates[0].get());
    ASSERT_NE(fw, nullptr);
    EXPECT_EQ(fw->bytes, (Bytes{0x0A, 0x0B}));
    EXPECT_TRUE(fw->mandatory);
    EXPECT_FLOAT_EQ(fw->version, 1.5f);
    EXPECT_STREQ(updateDisplayName(*fw), "Firmware");
    EXPECT_EQ(updateKindNumber(*fw), 2);
}

TEST(ReplyReader, KindsMandatoryRulesAndOrder)
{
    // Eight records go in and five come out. The "upgrade" record, the record with no type and the
    // empty object are dropped; the others keep their order.
    Read r(R"({"updates":[
        {"type":"config","mandatory":"0","fileData":"01"},
        {"type":"notice","mandatory":"false","message":"hello"},
        {"type":"tempo map","mandatory":0,"fileData":"02"},
        {"type":"upgrade","fileData":"03"},
        {"fileData":"04"},
        {},
        {"type":"config","type":"bogus","type":"firmware","version":"2.0"},
        {"type":"config","version":2.0}
    ]})");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.reply.updates.size(), 5u);
    const auto& u = r.reply.updates;
    EXPECT_EQ(u[0]->kind(), UpdateKind::Config);
    EXPECT_FALSE(u[0]->mandatory);
    EXPECT_STREQ(updateDisplayName(*u[0]), "Configuration");
    EXPECT_EQ(updateKindNumber(*u[0]), 1);
    EXPECT_EQ(u[1]->kind(), UpdateKind::Notice);
    // The string "false" still leaves this notice mandatory, while the string "0" in the first
    // record did not.
    EXPECT_TRUE(u[1]->mandatory);
    EXPECT_EQ(u[1]->message, "hello");
    EXPECT_STREQ(updateDisplayName(*u[1]), "");
    EXPECT_EQ(u[2]->kind(), UpdateKind::TempoMap);
    EXPECT_FALSE(u[2]->mandatory); // a number is not the listed type
    EXPECT_EQ(updateKindNumber(*u[2]), 0);
    // The last recognised "type" decides; a string "version" is ignored.
    ASSERT_EQ(u[3]->kind(), UpdateKind::Firmware);
    // The string "version":"2.0" is skipped, so the version keeps its zero default.
    EXPECT_EQ(static_cast<CQuorvaneFirmwareUpdate&>(*u[3]).version, 0.0f);
    EXPECT_EQ(u[4]->kind(), UpdateKind::Config);
}

TEST(ReplyReader, ContentRules)
{
    // Whether a record has content depends on its kind. A notice with a message has content, a
    // firmware record with only a message has none, and a notice with only file data has none.
    Read r(R"({"updates":[{"type":"notice","message":"m"},{"type":"firmware","message":"m"},
                          {"type":"notice","fileData":"AA"}]})");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.reply.updates.size(), 3u);
    EXPECT_TRUE(r.reply.updates[0]->hasContent());
    EXPECT_FALSE(r.reply.updates[1]->hasContent());
    EXPECT_FALSE(r.reply.updates[2]->hasContent());
}

TEST(ReplyReader, ImagesUrlsStatusAndHelpLinks)
{
    // Text before the first brace is skipped. "helpLinks" occurs twice, and the two are merged:
    // the array gives two links (the number 7 is ignored) and the object form adds "L2", three in
    // all.
    Read r(R"(garbage before {"x":{"imageData":"0102"},"logoData":"03",
        "status":{"imageData":"FF","message":"Hi there"},
        "helpLinks":[{"label":"Manual","url":"http://m"},{"label":"Only label"},7],
        "requestURL":"/next.cfm","closeURL":"/close.cfm",
        "deep":[{"updates":[{"type":"config"}]}],
        "helpLinks":{"one":{"label":"L2","url":"u2"}}})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reply.model.bytes, (Bytes{1, 2}));
    EXPECT_EQ(r.reply.model.logo.bytes, (Bytes{3}));
    EXPECT_EQ(r.reply.status.bytes, (Bytes{0xFF}));
    EXPECT_EQ(r.reply.status.message, "Hi there");
    EXPECT_EQ(r.requestURL, "/next.cfm");
    EXPECT_EQ(r.closeURL, "/close.cfm");
    ASSERT_EQ(r.reply.helpLinks.size(), 3u);
    EXPECT_EQ(r.reply.helpLinks[0]->label, "Manual");
    EXPECT_EQ(r.reply.helpLinks[0]->url, "http://m");
    EXPECT_EQ(r.reply.helpLinks[1]->url, "");
    EXPECT_EQ(r.reply.helpLinks[2]->label, "L2");
    ASSERT_EQ(r.reply.updates.size(), 1u); // found below an unrelated array
}

TEST(ReplyReader, ImageDataInsideStatusSetsOnlyTheStatusImage)
{
    // "imageData" inside "status" fills only the status picture and leaves the model picture
    // empty.
    Read r(R"({"status":{"imageData":"AB"}})");
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.reply.model.bytes.empty());
    EXPECT_EQ(r.reply.status.bytes, (Bytes{0xAB}));
}

TEST(ReplyReader, LastKeyWinsForTextsAndImages)
{
    // The nested values come later in the text, so "02" and "/b" replace "01" and "/a".
    Read r(R"({"imageData":"01","closeURL":"/a","o":{"imageData":"02","closeURL":"/b"}})");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reply.model.bytes, (Bytes{2}));
    EXPECT_EQ(r.closeURL, "/b");
}

TEST(ReplyReader, TextWithoutBraceIsAnEmptyReply)
{
    // With no brace there is nothing to read, yet the call succeeds and requestURL keeps
    // "/before".
    Read r("<html><body>500 Internal Server Error</body></html>");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.reply.updates.empty());
    EXPECT_TRUE(r.reply.status.message.empty());
    EXPECT_EQ(r.requestURL, "/before");
}

TEST(ReplyReader, JsonErrorIsRefused)
{
    // The closing brace is missing, so the whole reply is refused even though its fields came
    // before the break.
    Read r(R"({"updates":[{"type":"config"}], "closeURL":"/c" )");
    EXPECT_FALSE(r.ok);
}

// Returns only the fault, discarding the reply and both paths.
ReplyFault faultOf(const std::string& text)
{
    ServiceReply reply;
    std::string requestURL, closeURL;
    return readReply(text, reply, requestURL, closeURL).fault;
}

std::string nested(int depth)
{
    // Puts depth minus one nested arrays under "a", so the outer object brings the nesting to
    // depth. For example, nested(3) gives {"a":[[]],"closeURL":"/deep"}.
    return "{\"a\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + ",\"closeURL\":\"/deep\"}";
}

TEST(ReplyReader, NestingUpToTheLimitIsReadAndDeeperIsOverBudget)
{
    // At exactly the limit, the "closeURL" that follows the deepest arrays is still read.
    Read r(nested(kMaxJsonNesting));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.closeURL, "/deep");
    EXPECT_EQ(faultOf(nested(kMaxJsonNesting + 1)), ReplyFault::OverBudget);
}

// The hostile shapes: each byte of the text would otherwise become a node
// or a record. Each is refused as over budget, not read at any cost.
TEST(ReplyReader, HostileShapesAreOverBudget)
{
    // 8u << 20 is 8,388,608 bytes, the size each flood text grows to.
    const size_t size = 8u << 20;
    std::string manyOpen = "{" + std::string(size, '[');
    std::string manyTiny = "{\"a\":[";
    while (manyTiny.size() < size)
        manyTiny += "1,";
    manyTiny += "1]}";
    std::string manyEmpty = "{\"a\":[";
    while (manyEmpty.size() < size)
        manyEmpty += "[],";
    manyEmpty += "[]]}";
    // Small enough that its tree fits: the records are what overflows.
    std::string manyRecords = "{\"updates\":[";
    // The text grows to size / 16 = 524,288 bytes of 18-byte notice records, about 29,000 of them.
    while (manyRecords.size() < size / 16)
        manyRecords += R"({"type":"notice"},)";
    manyRecords += "{}]}";
    for (const std::string* text : {&manyOpen, &manyTiny, &manyEmpty, &manyRecords})
        EXPECT_EQ(faultOf(*text), ReplyFault::OverBudget) << text->substr(0, 40);
    // A short text whose brackets do not match gives NotJson, not OverBudget.
    EXPECT_EQ(faultOf(R"({"a":[1,2})"), ReplyFault::NotJson);
}

// Far more records than any real reply holds still fit the allowance.
TEST(ReplyReader, ThousandsOfRecordsAreRead)
{
    // 4,000 records of each kind. The trailing {} in each list only ends the comma run, and the
    // counts show it is not kept.
    constexpr size_t kRecords = 4000;
    std::string text = "{\"updates\":[";
    for (size_t i = 0; i < kRecords; ++i)
        text += R"({"type":"notice","message":"m"},)";
    text += R"({}],"helpLinks":[)";
    for (size_t i = 0; i < kRecords; ++i)
        text += R"({"label":"l","url":"https://example.org/"},)";
    text += "{}]}";
    Read r(text);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.reply.updates.size(), kRecords);
    EXPECT_EQ(r.reply.helpLinks.size(), kRecords);
}

TEST(ReplyReader, RequestAndCloseUrlsAreTakenOnlyAsPaths)
{
    struct Case {
        std::string value;
        bool taken;
    };
    // The path sizes test the edge: "/" plus kMaxReplyPathBytes - 1 letters is exactly
    // kMaxReplyPathBytes bytes and is taken, while one more is refused. The JSON escapes put a CR
    // LF, a DEL and a tab into the decoded value.
    const Case cases[] = {
        {"/myquorvane/next.cfm?session=1", true},
        {"/" + std::string(kMaxReplyPathBytes - 1, 'a'), true},
        {"/" + std::string(kMaxReplyPathBytes, 'a'), false},
        {"http://elsewhere.example/x", false},
        {"next.cfm", false},
        {"", false},
        {"/a\\r\\nHost: evil", false},
        {"/a\\u007f", false},
        {"/a\\tb", false},
    };
    for (const Case& c : cases) {
        // The same value goes into both fields, so each case checks requestURL and closeURL
        // together.
        Read r(R"({"requestURL":")" + c.value + R"(","closeURL":")" + c.value + R"("})");
        ASSERT_TRUE(r.ok) << c.value;
        // What is not a path leaves the default: an empty text.
        EXPECT_EQ(r.requestURL, c.taken ? c.value : "") << c.value;
        EXPECT_EQ(r.closeURL, c.taken ? c.value : "") << c.value;
    }
}

TEST(ReplyReader, OnlyWebAndMailHelpLinksMayBeOpened)
{
    // The scheme is matched without regard to case ("HTTPS"), and mailto is allowed along with
    // http and https.
    for (const char* url :
         {"http://example.org/manual", "https://example.org/", "HTTPS://example.org/", "mailto:support@example.org"})
        EXPECT_TRUE(isOpenableHelpLink(url)) << url;
    // Other schemes, relative paths, the empty text, an embedded newline and a bare "http" with no
    // colon are all refused.
    for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share", "x-scheme:run",
                            "/relative/path", "", "https://example.org/\nsecond line", "http"})
        EXPECT_FALSE(isOpenableHelpLink(url)) << url;
}

TEST(HexDecode, PairsOddTailAndNonDigits)
{
    struct Case {
        const char* text;
        Bytes expected;
    };
    // Digits are taken in pairs and an odd last digit is dropped, so "ABC" gives 0xAB. Non-hex
    // characters count as zero, so "zz1g" gives 0x00 and 0x10.
    const Case cases[] = {
        {"", {}},
        {"ABC", {0xAB}},
        {"0a0B", {0x0A, 0x0B}},
        {"ff00", {0xFF, 0x00}},
        {"zz1g", {0x00, 0x10}},
        {"123456789abcdef0", {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}},
    };
    for (const auto& c : cases) {
        // The output starts with three bytes, to show that decoding replaces its contents rather
        // than appending.
        Bytes out{9, 9, 9};
        hexDecode(c.text, out);
        EXPECT_EQ(out, c.expected) << c.text;
    }
}

TEST(HexEncode, UpperCaseAndSixteenBitCount)
{
    EXPECT_EQ(hexEncode(Bytes{0x00, 0xAB, 0x7f}), "00AB7F");
    EXPECT_EQ(hexEncode(Bytes(2040, 0x5A)).size(), 4080u);
    // 65,539 bytes encode as 6 characters: the count is taken modulo 65,536, so only 3 bytes are
    // written.
    EXPECT_EQ(hexEncode(Bytes(65536 + 3, 0x11)).size(), 6u);
}

// Builds a buffer that starts with "BM" and a little-endian 32-bit declared size, with every other
// byte 0x42.
Bytes bmp(uint32_t declared, size_t length)
{
    Bytes b(length, 0x42);
    b[0] = 'B';
    b[1] = 'M';
    b[2] = declared & 0xFF;
    b[3] = (declared >> 8) & 0xFF;
    b[4] = (declared >> 16) & 0xFF;
    b[5] = declared >> 24;
    return b;
}

TEST(BitmapView, AcceptsOnlyWholeBmpFiles)
{
    CImageContainer image;
    image.bytes = bmp(20, 20);
    image.bytes[14] = 0x99;
    // The view skips the 14-byte file header, so 20 bytes give data at offset 14 and a size of 6.
    BitmapView view = bitmapView(image);
    ASSERT_TRUE(view);
    EXPECT_EQ(view.data, image.bytes.data() + 14);
    EXPECT_EQ(view.size, 6u);
    EXPECT_EQ(view.data[0], 0x99);

    // The declared size must equal the real length. A header-only file of 14 bytes passes, while
    // 13 bytes or a wrong magic byte fail.
    image.bytes = bmp(21, 20);
    EXPECT_FALSE(bitmapView(image));
    image.bytes = bmp(14, 14);
    EXPECT_TRUE(bitmapView(image));
    image.bytes = bmp(13, 13);
    EXPECT_FALSE(bitmapView(image));
    image.bytes = bmp(20, 20);
    image.bytes[1] = 'X';
    EXPECT_FALSE(bitmapView(image));
}

} // namespace
