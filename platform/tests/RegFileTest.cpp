/*
 * Tests the RegFile text form. Formatted data must parse back to equal values, Windows line ends
 * and a byte order mark must be accepted, and each kind of damaged text must be refused as a
 * whole.
 */
#include "platform/settings/RegFile.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(RegFile, RoundTripsEveryValueKind)
{
    RegData data;
    RegValue dword{RegValue::Type::Dword, 0xDEADBEEF, {}, {}};
    // The text holds backslashes and quotes, so the round trip goes through escapeText and
    // readQuoted.
    RegValue text{RegValue::Type::String, 0, "C:\\Program Files\\\"quoted\"", {}};
    RegValue bytes{RegValue::Type::Binary, 0, {}, {0x00, 0x7F, 0xFF}};
    // An empty binary value is written as a bare hex: and must read back as an empty Binary value,
    // not fail.
    RegValue empty{RegValue::Type::Binary, 0, {}, {}};
    data.set("SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00", "MainWindow_p", dword);
    data.set("SOFTWARE\\Quorvane Zorada\\Firmware Updater", "path", text);
    // bUSER and bPASS share MainWindow_p's key, so one section holds three values.
    data.set("SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00", "bUSER", bytes);
    data.set("SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00", "bPASS", empty);

    std::string textForm = formatRegFile(data);
    EXPECT_NE(textForm.find("[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]"), std::string::npos);
    EXPECT_NE(textForm.find("\"MainWindow_p\"=dword:deadbeef"), std::string::npos);
    EXPECT_NE(textForm.find("\"bUSER\"=hex:00,7f,ff"), std::string::npos);

    auto parsed = parseRegFile(textForm);
    ASSERT_TRUE(parsed);
    // The key and the name are looked up in a different letter case from the one they were set in.
    EXPECT_EQ(*parsed->find("software\\quorvane zorada\\ridodir\\1.00", "MAINWINDOW_P"), dword);
    EXPECT_EQ(*parsed->find("SOFTWARE\\Quorvane Zorada\\Firmware Updater", "path"), text);
    EXPECT_EQ(*parsed->find("SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00", "bUSER"), bytes);
    EXPECT_EQ(*parsed->find("SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00", "bPASS"), empty);
}

TEST(RegFile, AcceptsWindowsLineEndsAndByteOrderMark)
{
    // The byte order mark and the carriage return before each line feed are stripped, and dword
    // 00000010 reads as 16.
    auto parsed = parseRegFile("\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                               "[HKEY_CURRENT_USER\\A\\B]\r\n\"v\"=dword:00000010\r\n");
    ASSERT_TRUE(parsed);
    ASSERT_NE(parsed->find("A\\B", "v"), nullptr);
    EXPECT_EQ(parsed->find("A\\B", "v")->dword, 16u);
}

TEST(RegFile, RejectsDamagedText)
{
    // Each text breaks a different rule: the header, the section, the dword's length or digits,
    // the hex pairing, an unclosed quote, an unknown escape or an unquoted name.
    const char* damaged[] = {
        "",                                                                              // no header
        "garbage\n",                                                                     // wrong header
        "Windows Registry Editor Version 5.00\n\"v\"=dword:00000001\n",                  // value before any key
        "Windows Registry Editor Version 5.00\n[HKEY_LOCAL_MACHINE\\A]\n",               // another root
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A\n",                 // unclosed key
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:1\n", // short number
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=dword:0000000g\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:0\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex:00,\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"open\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"v\"=\"bad \\n escape\"\n",
        "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\nv=dword:00000001\n",
    };
    // Each text must be refused, and it is printed if it is not.
    for (const char* text : damaged)
        EXPECT_FALSE(parseRegFile(text)) << text;
}
