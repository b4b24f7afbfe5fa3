/*
 * Tests CJsonQuorvane::writeText, which writes the request document as one JSON text. It checks
 * the exact default text with its field order, that username and password are written only as a
 * pair, how quoted values are escaped, and how hex-encoded device values appear.
 */
#include "online/CJsonQuorvane.h"
#include "online/HexText.h"

#include <gtest/gtest.h>

using namespace online;

namespace {

TEST(CJsonQuorvane, DefaultsAndExactText)
{
    CJsonQuorvane doc;
    doc.modelID = "0003";
    std::string text = "stale";
    // The target starts as "stale" to show that writeText replaces its contents. A second write
    // into a fresh string gives the same text.
    EXPECT_TRUE(doc.writeText(text));
    EXPECT_EQ(text, R"({"config":"","userSettings":"","clientID":7406,"clientVersion":"01000003",)"
                    R"("version":"010200","modelID":0003,"UDID":"0123456789ABCDEF01234567"})");
    std::string again;
    doc.writeText(again);
    EXPECT_EQ(again, text);
}

TEST(CJsonQuorvane, CredentialsOnlyWhenBothPresent)
{
    struct Case {
        const char* user;
        const char* pass;
        bool sent;
    };
    for (const Case c : {Case{"u", "", false}, Case{"", "p", false}, Case{"u", "p", true}}) {
        CJsonQuorvane doc;
        doc.username = c.user;
        doc.password = c.pass;
        std::string text;
        doc.writeText(text);
        EXPECT_EQ(text.find("\"username\"") != std::string::npos, c.sent) << c.user << c.pass;
        EXPECT_EQ(text.find("\"password\"") != std::string::npos, c.sent) << c.user << c.pass;
        if (c.sent) {
            // The pair goes between modelID and UDID, and a default document writes modelID as 1.
            EXPECT_NE(text.find(R"("modelID":1,"username":"u","password":"p","UDID":)"), std::string::npos);
        }
    }
}

TEST(CJsonQuorvane, EscapesQuotedValues)
{
    CJsonQuorvane doc;
    doc.username = "a\"b\\c";
    doc.password = std::string("p\n\x01\x7f\xc3\xa9", 6);
    std::string text;
    doc.writeText(text);
    EXPECT_NE(text.find(R"("username":"a\"b\\c")"), std::string::npos) << text;
    EXPECT_NE(text.find("\"password\":\"p\\n\\u0001\x7f\xc3\xa9\""), std::string::npos) << text;
}

TEST(CJsonQuorvane, DeviceValuesAsHex)
{
    CJsonQuorvane doc;
    doc.config = hexEncode(Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    doc.modelID = hexEncode(Bytes{0x80, 0x02});
    doc.version = hexEncode(Bytes{1, 0, 0});
    std::string text;
    doc.writeText(text);
    EXPECT_NE(text.find(R"("config":"00010203040506070809")"), std::string::npos);
    EXPECT_NE(text.find(R"("modelID":8002,)"), std::string::npos);
    EXPECT_NE(text.find(R"("version":"010000")"), std::string::npos);
}

} // namespace
