/*
 * Tests the file-backed SettingsStore, which keeps registry-style keys and values in one text
 * file. Each test gets a fresh folder named after the process id and the test, and the settings
 * file sits in a subfolder that does not exist yet, so the first write must create it. Values
 * written through one instance are read back through another, which shows they reached the disk.
 * The tests also cover damaged, unreadable or misplaced files, batches of changes, refused text,
 * two processes writing at once, and how the default path is chosen.
 */
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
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
        // The process id and the test name keep parallel runs and separate tests from sharing
        // files; remove_all clears what a crashed earlier run left behind.
        dir = fs::temp_directory_path() / ("qz-settings-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        // The folder "sub" is not created here, so the store's first write has to create its
        // parent folders.
        file = (dir / "sub" / "registry.reg").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    void writeRaw(const std::string& text)
    {
        fs::create_directories(fs::path(file).parent_path());
        // Writes bytes directly, not through the store, so a test can plant damaged content before
        // the store reads it.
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
        // The block ends this store before "again" opens the file, so the reads below come from
        // disk.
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
    // Only the owner may read and write the file, whatever the process umask.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Removing one value leaves the other values of the key in place.
    EXPECT_TRUE(again.remove(kKey, "server"));
    EXPECT_FALSE(again.getString(kKey, "server"));
    EXPECT_EQ(again.getDword(kKey, "MainWindow_p"), 0x00640032u);
}

std::string readAll(const fs::path& path)
{
    // Returns the whole file as raw bytes, or an empty string when it cannot be opened.
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

std::vector<fs::path> keptAside(const std::string& file)
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path()))
        if (entry.path().filename().string().starts_with(fs::path(file).filename().string() + ".damaged-"))
            found.push_back(entry.path());
    return found;
}

TEST_F(SettingsStoreTest, DamagedFileReadsEmptyAndEveryDamagedCopyIsKept)
{
    const std::string first = "this is not a settings file\n\"x\"=dword:1\n";
    const std::string second = "damaged again\n";
    // The damaged file reads as empty, and the first write still succeeds, moving the damaged
    // content aside instead of losing it.
    writeRaw(first);
    SettingsStore store(file);
    EXPECT_FALSE(store.getDword(kKey, "MainWindow_p"));
    ASSERT_TRUE(store.setDword(kKey, "MainWindow_p", 7));
    EXPECT_EQ(store.getDword(kKey, "MainWindow_p"), 7u);
    // A second damaged file within the same second is kept beside the first.
    writeRaw(second);
    // The second damaged content is planted after the store has loaded, so this write only sees it
    // if the store reads the file again when it writes.
    ASSERT_TRUE(store.setDword(kKey, "MainWindow_p", 8));
    std::vector<std::string> kept;
    for (const fs::path& path : keptAside(file))
        kept.push_back(readAll(path));
    // Directory order is unspecified, so the copies are sorted; "damaged again" sorts before "this
    // is not…" because 'd' < 't'.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{second, first}));
}

// Runs `body` as an unprivileged user in a child process (root reads any
// file whatever its mode); its exit code is the child's.
int runUnprivileged(const std::function<int()>& body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // Only root drops its privileges, since root ignores file modes; a process that is not
        // root already meets those modes.
        if (::geteuid() == 0) {
            const gid_t nogroup = 65534;
            // setgroups and setgid must come before setuid, because a process that has given up
            // root can no longer change its groups; exit code 100 means the drop failed.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nogroup) != 0 || ::setuid(65534) != 0)
                ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The body's value reaches the parent as an exit status, so only 0 to 255 survive; 101 means
    // the child did not exit normally, for example it was killed by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

// The fault as users met it: a store they cannot read was replaced by one
// holding only the value being written.
TEST_F(SettingsStoreTest, UnreadableFileIsNeverReplacedAndTheWriteSaysWhy)
{
    ASSERT_TRUE(SettingsStore(file).setString(kKey, "UpdateServer", "updates.example:8080"));
    ASSERT_TRUE(SettingsStore(file).setDword(kKey, "MainWindow_p", 1));
    // Two separate instances write, so the file holds two values from two independent writes
    // before its mode is set to 0.
    const std::string before = readAll(file);
    ::chmod(file.c_str(), 0);
    // Codes 1, 2 and 3 tell which check failed; 0 means the store read as empty, refused the write
    // and named both the cause and the file.
    const int code = runUnprivileged([this] {
        SettingsStore store(file);
        if (store.getDword(kKey, "MainWindow_p"))
            return 1; // an unreadable store reads as empty
        const SettingsWrite written = store.setDword(kKey, "MainWindow_p", 0x00640032);
        if (written)
            return 2;
        return written.error.find("Permission denied") != std::string::npos &&
                       written.error.find(file) != std::string::npos
                   ? 0
                   : 3;
    });
    EXPECT_EQ(code, 0);
    ::chmod(file.c_str(), 0600);
    // The unreadable file is neither rewritten nor set aside as damaged.
    EXPECT_EQ(readAll(file), before);
    EXPECT_TRUE(keptAside(file).empty());
}

// Several values in one write: all of them land, or none when one of them
// is refused.
TEST_F(SettingsStoreTest, SeveralValuesChangeInOneWriteOrNotAtAll)
{
    SettingsStore store(file);
    ASSERT_TRUE(store.setString(kKey, "kept", "k"));
    ASSERT_TRUE(store.setString(kKey, "old", "o"));
    RegValue text;
    text.type = RegValue::Type::String;
    text.text = "new";
    // A null value pointer means remove that value, so one call adds "added" and drops "old".
    const SettingsChange changes[] = {{"added", &text}, {"old", nullptr}};
    ASSERT_TRUE(store.change(kKey, changes));
    EXPECT_EQ(store.getString(kKey, "added"), "new");
    EXPECT_FALSE(store.getString(kKey, "old"));
    EXPECT_EQ(store.getString(kKey, "kept"), "k");

    const std::string before = readAll(file);
    // The second value of the batch is refused, so the first must not land either, and the file
    // stays byte for byte as it was.
    RegValue broken = text;
    broken.text = "two\nlines";
    const SettingsChange refused[] = {{"first", &text}, {"second", &broken}};
    EXPECT_FALSE(store.change(kKey, refused));
    EXPECT_EQ(readAll(file), before);
}

TEST_F(SettingsStoreTest, RefusesTextThatWouldBreakTheFile)
{
    SettingsStore store(file);
    // A newline in the text is refused.
    EXPECT_FALSE(store.setString(kKey, "path", "two\nlines"));
    // An empty key and an empty value name are both refused.
    EXPECT_FALSE(store.setDword("", "v", 1));
    EXPECT_FALSE(store.setDword(kKey, "", 1));
    // Quotes and backslashes are accepted and come back unchanged.
    EXPECT_TRUE(store.setString(kKey, "path", "/opt/with \"quotes\" and \\backslash"));
    EXPECT_EQ(store.getString(kKey, "path"), "/opt/with \"quotes\" and \\backslash");
}

TEST_F(SettingsStoreTest, FolderInPlaceOfTheFileIsLeftAndTheWriteFails)
{
    // A folder takes the settings file's name, so the store cannot open that path as a file.
    fs::create_directories(file);
    SettingsStore store(file);
    EXPECT_FALSE(store.getDword(kKey, "v"));
    const SettingsWrite written = store.setDword(kKey, "v", 1);
    EXPECT_FALSE(written);
    EXPECT_NE(written.error.find("Is a directory"), std::string::npos) << written.error;
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(SettingsStoreTest, ReadOnlyFolderFailsTheWriteAndKeepsTheFile)
{
    ASSERT_TRUE(SettingsStore(file).setDword(kKey, "kept", 5));
    ::chmod(fs::path(file).parent_path().c_str(), 0555);
    // Mode 0555 lets the folder be read but allows no new file in it; the child runs unprivileged
    // because root would ignore the mode. The mode is restored before the checks, so TearDown can
    // still delete the folder.
    const int code = runUnprivileged([this] {
        const SettingsWrite written = SettingsStore(file).setDword(kKey, "v", 1);
        return !written && written.error.find("Permission denied") != std::string::npos ? 0 : 1;
    });
    ::chmod(fs::path(file).parent_path().c_str(), 0755);
    EXPECT_EQ(code, 0);
    // The value written before the folder became read-only is still there.
    EXPECT_EQ(SettingsStore(file).getDword(kKey, "kept"), 5u);
}

TEST_F(SettingsStoreTest, ConcurrentWritersFromTwoProcessesLoseNothing)
{
    constexpr int kWrites = 60;
    // The seed is written before fork, so both processes start from an existing file.
    SettingsStore(file).setDword(kKey, "seed", 1);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The two processes use different value names, so 120 distinct values plus the seed are
    // expected at the end.
    const char* who = child == 0 ? "child" : "parent";
    SettingsStore store(file);
    for (int i = 0; i < kWrites; ++i)
        store.setDword(kKey, std::string(who) + std::to_string(i), static_cast<std::uint32_t>(i));
    // _exit skips atexit handlers and the test framework's end-of-run work in the copied process.
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The parent's store must find every value from both processes; one writer overwriting the
    // file from a stale read would lose some of them.
    for (const char* name : {"parent", "child"})
        for (int i = 0; i < kWrites; ++i)
            EXPECT_EQ(store.getDword(kKey, std::string(name) + std::to_string(i)), static_cast<std::uint32_t>(i))
                << name << i;
    EXPECT_EQ(store.getDword(kKey, "seed"), 1u);
}

TEST_F(SettingsStoreTest, DefaultPathFollowsEnvironment)
{
    ::setenv("QZ_REGISTRY", "/tmp/elsewhere.reg", 1);
    // QZ_REGISTRY, when set, is used as the path as it stands.
    EXPECT_EQ(SettingsStore::defaultPath(), "/tmp/elsewhere.reg");
    ::unsetenv("QZ_REGISTRY");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    // Without QZ_REGISTRY the file sits in a fixed subfolder of XDG_CONFIG_HOME; this variable
    // stays set for any later test in the process.
    EXPECT_EQ(SettingsStore::defaultPath(), "/tmp/xdg/quorvane-zorada/registry.reg");
}
