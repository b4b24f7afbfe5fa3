// The Windows backends of the file helpers: bounded reads, durable
// replacement and the application-data folder.
#include "platform/paths/AppDataFolder.h"
#include "platform/paths/BoundedFile.h"
#include "platform/paths/DurableFile.h"
#include "platform/paths/HandedOverFile.h"
#include "platform/paths/Win32Errors.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <windows.h>

namespace {

namespace fs = std::filesystem;
using platform::BoundedRead;

// The four bytes a file must start with to count as the kind readBoundedFile is asked for.
constexpr std::array<std::uint8_t, 4> kMagic{'T', 'E', 'S', 'T'};

// Each test works in its own folder under the system temp path, named by process id and test name
// and removed afterwards.
class PathsWin32 : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("qz-paths-" + std::to_string(::GetCurrentProcessId()) + "-" +
                                             testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    std::string write(const std::string& name, const std::string& text)
    {
        const fs::path p = m_dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    static std::string contents(const fs::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    fs::path m_dir;
};

TEST_F(PathsWin32, BoundedReadTakesOnlyAWholeFileOfTheKindWithinTheLimit)
{
    struct Case {
        const char* what;
        std::string path;
        BoundedRead expected;
        std::size_t size;
    };
    // With limit 16, 4 magic bytes plus 12 is Ok, and plus 13 is TooLarge with nothing kept.
    // Another kind keeps the 13 bytes read. A folder cannot be opened, and NUL, the null device,
    // opens but is no regular file.
    const Case cases[] = {
        {"of the kind, within the limit", write("a", "TEST and more"), BoundedRead::Ok, 13},
        {"exactly the limit", write("b", "TEST" + std::string(12, 'x')), BoundedRead::Ok, 16},
        {"one byte past the limit", write("c", "TEST" + std::string(13, 'x')), BoundedRead::TooLarge, 0},
        {"another kind", write("d", "JUNK and more"), BoundedRead::OtherKind, 13},
        {"missing", (m_dir / "missing").string(), BoundedRead::CannotOpen, 0},
        {"a folder", m_dir.string(), BoundedRead::CannotOpen, 0},
        {"a device", "NUL", BoundedRead::NotARegularFile, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out;
        EXPECT_EQ(platform::readBoundedFile(c.path, 16, kMagic, out), c.expected) << c.what;
        EXPECT_EQ(out.size(), c.size) << c.what;
    }
}

TEST_F(PathsWin32, DurableReplaceCreatesOrReplacesWholeAndLeavesNoTemporary)
{
    const fs::path target = m_dir / "settings.reg";
    ASSERT_EQ(platform::replaceFileDurably(target.string(), "first"), 0);
    EXPECT_EQ(contents(target), "first");
    ASSERT_EQ(platform::replaceFileDurably(target.string(), std::string(100000, 'z')), 0);
    EXPECT_EQ(contents(target), std::string(100000, 'z'));
    // Exactly one entry is left, so the temporary used by either replace is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1) << "no temporary beside it";
}

TEST_F(PathsWin32, DurableReplaceInAMissingFolderFailsWithTheReason)
{
    EXPECT_EQ(platform::replaceFileDurably((m_dir / "none" / "file").string(), "x"), ENOENT);
}

TEST_F(PathsWin32, ApplicationDataFolderExists)
{
    const auto folder = platform::applicationDataFolder();
    ASSERT_TRUE(folder);
    EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
}

// The firmware file handed to the updater: taken only when it is the file
// expected, and while taken, a later start of the writer leaves it alone.
TEST_F(PathsWin32, HandedOverFileIsHeldWhileTakenAndLeftBehindOnlyWhenOld)
{
    const std::string handed = write("firmwareUpdate.sfu", "image");
    const std::string other = write("other.sfu", "image");
    // other.sfu has the same contents but is another file, so it is not taken.
    EXPECT_FALSE(platform::HandedOverFile::take(other, handed)) << "a file from elsewhere is never taken";
    {
        const auto taken = platform::HandedOverFile::take(handed, handed);
        ASSERT_TRUE(taken);
        // Even with quiet 0, where any age counts as old, the open handle makes the result EBUSY.
        EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(handed, std::chrono::seconds(0)), EBUSY);
    }
    // `taken` has been destroyed, so its handle is closed, but the file was written within the
    // hour, so EAGAIN keeps it.
    EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(handed, std::chrono::seconds(3600)), EAGAIN)
        << "written just now: a handoff may be under way";
    EXPECT_TRUE(fs::exists(handed));
    // With quiet 0 no age is below the bound, so the file, no longer held, is removed.
    EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(handed, std::chrono::seconds(0)), 0);
    EXPECT_FALSE(fs::exists(handed));
    // A second call finds nothing there and returns ENOENT.
    EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(handed, std::chrono::seconds(0)), ENOENT);
    // A folder opens with backup semantics but is no regular file, so the result is ESTALE.
    EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(m_dir.string(), std::chrono::seconds(0)), ESTALE);
}

} // namespace
