/*
 * Tests findProgram on POSIX in a temporary tree with folders beside, path1 and path2, each of
 * which can hold a "flashwell" script with or without execute permission. Each test replaces PATH,
 * and TearDown restores it and removes the tree.
 */
#include "platform/process/ProgramSearch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace fs = std::filesystem;

namespace {

class ProgramSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = fs::path(testing::TempDir()) / ("qz-search-" + std::to_string(std::random_device{}()));
        for (const char* d : {"beside", "path1", "path2"})
            fs::create_directories(m_root / d);
        const char* old = std::getenv("PATH");
        // An unset PATH is remembered as empty, so TearDown sets it to "" instead of leaving it
        // unset.
        m_oldPath = old ? old : "";
    }
    void TearDown() override
    {
        ::setenv("PATH", m_oldPath.c_str(), 1);
        fs::remove_all(m_root);
    }
    std::string put(const std::string& folder, bool executable)
    {
        const fs::path file = m_root / folder / "flashwell";
        std::ofstream(file) << "#!/bin/sh\n";
        // owner_all includes execute permission. Read and write only make access with X_OK fail,
        // so the file is skipped.
        fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
        return file.string();
    }
    void usePath(const std::string& value) { ::setenv("PATH", value.c_str(), 1); }
    std::string dir(const char* d) const { return (m_root / d).string(); }

    fs::path m_root;
    std::string m_oldPath;
};

TEST_F(ProgramSearchTest, BesideTheProgramComesBeforePath)
{
    const std::string beside = put("beside", true);
    put("path1", true);
    usePath(dir("path1"));
    EXPECT_EQ(platform::findProgram("flashwell", dir("beside")), beside);
}

TEST_F(ProgramSearchTest, PathIsSearchedInOrderSkippingWhatCannotRun)
{
    put("beside", false); // not executable
    put("path1", false);
    const std::string second = put("path2", true);
    // The leading "::" adds empty entries, which are skipped. path1's copy cannot run, so path2's
    // is returned, and the beside copy cannot run either.
    usePath("::" + dir("path1") + ":" + dir("path2"));
    EXPECT_EQ(platform::findProgram("flashwell", dir("beside")), second);
}

TEST_F(ProgramSearchTest, NoneWhenNowhere)
{
    // A folder with the program's name fails S_ISREG, so the search finds nothing.
    fs::create_directories(m_root / "path1" / "flashwell"); // a folder of that name
    usePath(dir("path1"));
    EXPECT_EQ(platform::findProgram("flashwell", std::nullopt), std::nullopt);
    EXPECT_FALSE(platform::isExecutableFile((m_root / "path1" / "flashwell").string()));
}

TEST(ProgramSearch, OwnFolderHoldsThisTest)
{
    const auto folder = platform::ownExecutableFolder();
    ASSERT_TRUE(folder);
    // The running test binary sits in its own folder under the name process_tests.
    EXPECT_TRUE(fs::exists(fs::path(*folder) / "process_tests"));
}

} // namespace
