/*
 * Checks replaceFileDurably and syncFolderOf on Linux. The file is created or replaced whole with
 * the given permission bits, a missing folder fails with ENOENT, and a failed write or rename
 * leaves the old contents and no temporary file. entries() lists the test's folder sorted, so any
 * temporary left beside the target shows up as an extra name.
 */
#include "platform/paths/DurableFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class DurableFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) / ("qz-durable-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    static std::string read(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    // The folder's entries: a temporary left behind shows here.
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path m_dir;
};

TEST_F(DurableFile, ReplacesOrCreatesTheFileWholeWithItsMode)
{
    const struct {
        const char* name;
        const char* before; // nullptr: no file
        std::string contents;
        mode_t mode;
    } cases[] = {
        {"new", nullptr, "first", 0600},
        {"replaced", "an older and longer text", "short", 0600},
        {"emptied", "something", "", 0644},
        {"large", "x", std::string(3 << 20, 'z'), 0600},
    };
    // Each case writes its own file, so at the end the folder must hold exactly these four names.
    for (const auto& c : cases) {
        const fs::path file = m_dir / c.name;
        if (c.before)
            write(file, c.before);
        EXPECT_EQ(platform::replaceFileDurably(file.string(), c.contents, c.mode), 0) << c.name;
        EXPECT_EQ(read(file), c.contents) << c.name;
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        // Only the permission bits are compared. The 0644 case shows the mode argument is applied.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"emptied", "large", "new", "replaced"}));
}

TEST_F(DurableFile, MissingFolderFailsWithTheReason)
{
    EXPECT_EQ(platform::replaceFileDurably((m_dir / "no-such-folder" / "file").string(), "x"), ENOENT);
    // syncFolderOf works on the folder of the path it is given. The missing folder gives ENOENT,
    // and the existing one gives 0 even though "file" itself does not exist.
    EXPECT_EQ(platform::syncFolderOf((m_dir / "no-such-folder" / "file").string()), ENOENT);
    EXPECT_EQ(platform::syncFolderOf((m_dir / "file").string()), 0);
}

// A full disk, as a file-size limit: the child's write fails with EFBIG
// (SIGXFSZ ignored), the old file keeps its bytes and no temporary stays.
TEST_F(DurableFile, FullDiskLeavesTheOldFileAndNoTemporary)
{
    const fs::path file = m_dir / "store";
    const std::string old = "the old contents, whole";
    write(file, old);
    // The file-size limit and the ignored signal are set in a child so they never reach the test
    // process. The child's exit code carries whether the call returned EFBIG.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        // A 4096-byte limit against a 64 KiB write makes the write fail partway. Without SIGXFSZ
        // ignored, the child would be killed instead of seeing EFBIG.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int error = platform::replaceFileDurably(file.string(), std::string(64 << 10, 'n'));
        ::_exit(error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write did not fail with EFBIG";
    EXPECT_EQ(read(file), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"store"});
}

// A path that cannot be renamed over (a folder stands there) fails and
// leaves no temporary beside it.
TEST_F(DurableFile, FailedRenameRemovesTheTemporary)
{
    fs::create_directory(m_dir / "taken");
    write(m_dir / "taken" / "inside", "kept");
    // rename cannot put a file in place of a folder, so the call fails, the folder's contents
    // stay, and no temporary remains.
    EXPECT_NE(platform::replaceFileDurably((m_dir / "taken").string(), "x"), 0);
    EXPECT_EQ(read(m_dir / "taken" / "inside"), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"taken"});
}

} // namespace
