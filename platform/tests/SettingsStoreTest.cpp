#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

const char* kKey = "SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00";

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("qz-settings-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        file = (dir / "sub" / "registry.reg").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void writeRaw(const std::string& text)
    {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file) << text;
    }

    fs::path dir;
    std::string file;
};

} // namespace

TEST_F(SettingsStoreTest, MissingFileGivesNoValues)
{
    SettingsStore store(file);
    EXPECT_FALSE(store.getDword(kKey, "MainWindow_p"));
    EXPECT_FALSE(store.getString(kKey, "path"));
}

TEST_F(SettingsStoreTest, ValuesPersistWithPrivateModeAndTypesAreChecked)
{
    {
        SettingsStore store(file);
        ASSERT_TRUE(store.setDword(kKey, "MainWindow_p", 0x00640032));
        ASSERT_TRUE(store.setString(kKey, "server", "updates.example:8080"));
        const std::uint8_t bytes[] = {1, 2, 3};
        ASSERT_TRUE(store.setBinary(kKey, "bUSER", bytes));
    }
    SettingsStore again(file);
    EXPECT_EQ(again.getDword(kKey, "MainWindow_p"), 0x00640032u);
    EXPECT_EQ(again.getString(kKey, "server"), "updates.example:8080");
    EXPECT_EQ(again.getBinary(kKey, "bUSER"), (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_FALSE(again.getString(kKey, "MainWindow_p")) << "a DWORD is not read as text";

    struct stat st;
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_TRUE(again.remove(kKey, "server"));
    EXPECT_FALSE(again.getString(kKey, "server"));
    EXPECT_EQ(again.getDword(kKey, "MainWindow_p"), 0x00640032u);
}

TEST_F(SettingsStoreTest, DamagedFileReadsEmptyAndIsKeptAsideOnNextWrite)
{
    writeRaw("this is not a settings file\n\"x\"=dword:1\n");
    SettingsStore store(file);
    EXPECT_FALSE(store.getDword(kKey, "MainWindow_p"));
    ASSERT_TRUE(store.setDword(kKey, "MainWindow_p", 7));
    EXPECT_EQ(store.getDword(kKey, "MainWindow_p"), 7u);
    std::ifstream aside(file + ".bak");
    std::string kept((std::istreambuf_iterator<char>(aside)), {});
    EXPECT_EQ(kept, "this is not a settings file\n\"x\"=dword:1\n");
}

TEST_F(SettingsStoreTest, RefusesTextThatWouldBreakTheFile)
{
    SettingsStore store(file);
    EXPECT_FALSE(store.setString(kKey, "path", "two\nlines"));
    EXPECT_FALSE(store.setDword("", "v", 1));
    EXPECT_FALSE(store.setDword(kKey, "", 1));
    EXPECT_TRUE(store.setString(kKey, "path", "/opt/with \"quotes\" and \\backslash"));
    EXPECT_EQ(store.getString(kKey, "path"), "/opt/with \"quotes\" and \\backslash");
}

TEST_F(SettingsStoreTest, UnreadableFileGivesDefaultsAndIsMovedAsideOnWrite)
{
    fs::create_directories(file); // a directory where the file should be
    SettingsStore store(file);
    EXPECT_FALSE(store.getDword(kKey, "v"));
    EXPECT_TRUE(store.setDword(kKey, "v", 1));
    EXPECT_EQ(store.getDword(kKey, "v"), 1u);
    EXPECT_TRUE(fs::is_directory(file + ".bak"));
}

TEST_F(SettingsStoreTest, ConcurrentWritersFromTwoProcessesLoseNothing)
{
    constexpr int kWrites = 60;
    SettingsStore(file).setDword(kKey, "seed", 1);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    SettingsStore store(file);
    for (int i = 0; i < kWrites; ++i)
        store.setDword(kKey, std::string(who) + std::to_string(i), static_cast<std::uint32_t>(i));
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    for (const char* name : {"parent", "child"})
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(store.getDword(kKey, std::string(name) + std::to_string(i)), static_cast<std::uint32_t>(i))
                << name << i;
    EXPECT_EQ(store.getDword(kKey, "seed"), 1u);
}

TEST_F(SettingsStoreTest, DefaultPathFollowsEnvironment)
{
    ::setenv("QZ_REGISTRY", "/tmp/elsewhere.reg", 1);
    EXPECT_EQ(SettingsStore::defaultPath(), "/tmp/elsewhere.reg");
    ::unsetenv("QZ_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(SettingsStore::defaultPath(), "/tmp/xdg/quorvane-zorada/registry.reg");
}
