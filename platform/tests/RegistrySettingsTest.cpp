// The settings store on the Windows registry, under a key of the test's own
// below HKEY_CURRENT_USER, removed afterwards.
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The path is relative to the store's root, and raw() opens it below m_below, so the store must
// place kKey under the root given to its constructor.
constexpr const char* kKey = "SOFTWARE\\Quorvane Zorada\\Firmware Updater\\1.00";

class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A subkey named after the process id keeps parallel runs apart; TearDown deletes the
        // whole tree.
        m_below = "Software\\QzTests\\Run" + std::to_string(::GetCurrentProcessId());
        // The store sits in an optional so that it is built only once its root path is known.
        m_store.emplace("HKEY_CURRENT_USER\\" + m_below);
    }
    // RegDeleteTreeA removes the key together with all of its subkeys and values; its result is
    // ignored.
    void TearDown() override { ::RegDeleteTreeA(HKEY_CURRENT_USER, m_below.c_str()); }

    // The value as the registry holds it: its type and bytes.
    std::pair<DWORD, std::vector<std::uint8_t>> raw(const char* name) const
    {
        const std::string key = m_below + "\\" + kKey;
        HKEY handle = nullptr;
        // Every failure returns REG_NONE with no bytes, which then fails the type comparison of
        // the test.
        if (::RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        DWORD type = 0;
        // RegQueryValueExA replaces size with the number of bytes actually stored, and the buffer
        // is cut to that count below.
        std::vector<std::uint8_t> bytes(4096);
        DWORD size = static_cast<DWORD>(bytes.size());
        const LSTATUS status = ::RegQueryValueExA(handle, name, nullptr, &type, bytes.data(), &size);
        ::RegCloseKey(handle);
        if (status != ERROR_SUCCESS)
            return {REG_NONE, {}};
        bytes.resize(size);
        return {type, bytes};
    }

    std::string m_below;
    std::optional<platform::SettingsStore> m_store;
};

TEST_F(RegistrySettings, EachKindIsStoredAsItsRegistryTypeAndReadBack)
{
    const std::vector<std::uint8_t> block{1, 0, 255, 7};
    // As a REG_DWORD, 0x00640032 is stored low byte first, which gives the bytes 32 00 64 00
    // checked in the loop.
    ASSERT_TRUE(m_store->setDword(kKey, "MainWindow_p", 0x00640032u));
    ASSERT_TRUE(m_store->setString(kKey, "UpdateServer", "updates.example:8080"));
    ASSERT_TRUE(m_store->setBinary(kKey, "bUSER", block));

    EXPECT_EQ(m_store->getDword(kKey, "MainWindow_p"), 0x00640032u);
    EXPECT_EQ(m_store->getString(kKey, "UpdateServer"), "updates.example:8080");
    EXPECT_EQ(m_store->getBinary(kKey, "bUSER"), block);

    // The registry's own types; a text goes in without its terminating zero
    // (the system may add one when it stores it as UTF-16).
    struct Case {
        const char* name;
        DWORD type;
        std::vector<std::uint8_t> bytes;
    };
    const std::string text = "updates.example:8080";
    for (const Case& c : {Case{"MainWindow_p", REG_DWORD, {0x32, 0, 0x64, 0}},
                          Case{"UpdateServer", REG_SZ, {text.begin(), text.end()}}, Case{"bUSER", REG_BINARY, block}}) {
        auto [type, bytes] = raw(c.name);
        EXPECT_EQ(type, c.type) << c.name;
        // Only a REG_SZ may carry exactly one extra trailing zero, which is dropped before
        // comparing.
        if (type == REG_SZ && bytes.size() == c.bytes.size() + 1 && bytes.back() == 0)
            bytes.pop_back();
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST_F(RegistrySettings, AValueOfAnotherTypeOrMissingReadsAsNone)
{
    ASSERT_TRUE(m_store->setString(kKey, "MainWindow_p", "not a number"));
    // A value of another registry type reads as empty rather than being converted.
    EXPECT_FALSE(m_store->getDword(kKey, "MainWindow_p"));
    EXPECT_FALSE(m_store->getBinary(kKey, "MainWindow_p"));
    EXPECT_FALSE(m_store->getString(kKey, "Missing"));
    // A key that does not exist also reads as empty, not as an error.
    EXPECT_FALSE(m_store->getString("SOFTWARE\\No Such Key", "MainWindow_p"));
}

TEST_F(RegistrySettings, RemoveAndSeveralChangesAtOnce)
{
    platform::RegValue user{platform::RegValue::Type::Binary, 0, {}, {'a', 0}};
    platform::RegValue pass{platform::RegValue::Type::Binary, 0, {}, {'b', 0}};
    // Both values are written by one change() call.
    const platform::SettingsChange both[] = {{"bUSER", &user}, {"bPASS", &pass}};
    ASSERT_TRUE(m_store->change(kKey, both));
    EXPECT_EQ(m_store->getBinary(kKey, "bPASS"), pass.bytes);

    ASSERT_TRUE(m_store->remove(kKey, "bUSER"));
    EXPECT_FALSE(m_store->getBinary(kKey, "bUSER"));
    // Removing a value that is absent counts as success.
    EXPECT_TRUE(m_store->remove(kKey, "bUSER")) << "removing what is not there is no failure";

    // The snapshot's find returns a pointer, which is null for an absent value.
    const auto data = m_store->snapshot();
    ASSERT_NE(data.find(kKey, "bPASS"), nullptr);
    EXPECT_EQ(data.find(kKey, "bUSER"), nullptr);
}

TEST_F(RegistrySettings, AWriteThatFailsSaysWhereAndWhy)
{
    // A key name longer than the registry's 255 characters is refused.
    const auto write = m_store->setDword("SOFTWARE\\" + std::string(300, 'k'), "x", 1);
    ASSERT_FALSE(write);
    // The error names the full root key the store was given, so it says where the write failed,
    // and it carries the Windows error text.
    EXPECT_NE(write.error.find("HKEY_CURRENT_USER\\" + m_below), std::string::npos) << write.error;
    EXPECT_NE(write.error.find("Windows error"), std::string::npos) << write.error;
}

} // namespace
