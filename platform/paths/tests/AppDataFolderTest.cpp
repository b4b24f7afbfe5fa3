/*
 * Checks on Linux where applicationDataFolder puts the program's folder: under an absolute
 * XDG_DATA_HOME, otherwise under HOME's .local/share, and nowhere when it cannot be created. The
 * tests change the process environment, so the fixture saves XDG_DATA_HOME and HOME first, then
 * afterwards restores or unsets them and removes its scratch folder.
 */
#include "platform/paths/AppDataFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AppDataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ctest runs each test in its own process, several at once: the
        // folder name must differ between processes.
        m_root = fs::path(testing::TempDir()) / ("qz-paths-" + std::to_string(::getpid()) + "-" +
                                                 testing::UnitTest::GetInstance()->current_test_info()->name());
        saveEnv("XDG_DATA_HOME", m_xdg);
        saveEnv("HOME", m_home);
    }
    void TearDown() override
    {
        restoreEnv("XDG_DATA_HOME", m_xdg);
        restoreEnv("HOME", m_home);
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }
    // An unset variable leaves the slot empty, and restoreEnv turns that into unsetenv rather than
    // setting an empty value.
    static void saveEnv(const char* name, std::optional<std::string>& slot)
    {
        if (const char* v = std::getenv(name))
            slot = v;
    }
    static void restoreEnv(const char* name, const std::optional<std::string>& slot)
    {
        if (slot)
            setenv(name, slot->c_str(), 1);
        else
            unsetenv(name);
    }
    fs::path m_root;
    std::optional<std::string> m_xdg, m_home;
};

TEST_F(AppDataFolder, HonoursXdgDataHomeAndCreatesTheFolder)
{
    // Neither m_root nor data exists yet, so the is_directory check shows that the call created
    // the whole chain.
    setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    auto folder = platform::applicationDataFolder();
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, (m_root / "data" / "quorvane-zorada").string());
    EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(AppDataFolder, FallsBackToHomeWhenXdgIsRelativeOrUnset)
{
    setenv("HOME", m_root.c_str(), 1);
    // An empty XDG_DATA_HOME is treated like a relative one: both fall back to HOME.
    for (const char* xdg : {"relative/path", ""}) {
        setenv("XDG_DATA_HOME", xdg, 1);
        auto folder = platform::applicationDataFolder();
        ASSERT_TRUE(folder);
        EXPECT_EQ(*folder, (m_root / ".local" / "share" / "quorvane-zorada").string());
    }
}

TEST_F(AppDataFolder, NoneWhenTheFolderCannotBeCreated)
{
    fs::create_directories(m_root);
    const fs::path blocker = m_root / "file";
    {
        // An empty file is enough, since it stands where the folder would have to be made.
        std::FILE* f = std::fopen(blocker.c_str(), "w");
        std::fclose(f);
    }
    setenv("XDG_DATA_HOME", blocker.c_str(), 1); // a file, not a folder
    EXPECT_FALSE(platform::applicationDataFolder());
}

} // namespace
