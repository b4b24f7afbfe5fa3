/*
 * Checks HandedOverFile on Linux with real processes. take is tried with files that are and are
 * not the expected one. removeIfStarterEnded runs in a grandchild whose starter ends; the test
 * process is a subreaper, so the orphan is handed to it and its exit code can be read.
 * removeIfLeftBehind is tried on old, fresh, missing, folder and link paths and while the file is
 * taken. The last test shows the lock ends with the taker's process.
 */
#include "platform/paths/HandedOverFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class HandedOverFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::path(testing::TempDir()) / ("qz-handed-" + std::to_string(::getpid()) + "-" +
                                                testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir / "data");
        m_file = m_dir / "data" / "firmwareUpdate.sfu";
        std::ofstream(m_file) << "image";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    // A grandchild takes the file while its starter runs; the starter then
    // ends, `meanwhile` runs, and the grandchild's removeIfStarterEnded
    // decides. This process reaps it and returns that result (or 90+ when
    // the take failed).
    int startedAndLeftBehind(const std::function<void()>& meanwhile)
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        // The pipe orders the steps. The grandchild writes one byte only after taking the file and
        // seeing ECHILD, and the starter waits for it before ending, so the file is taken while
        // the starter still runs. Once the starter ends, the subreaper setting makes this process
        // the grandchild's new parent.
        int taken[2];
        if (::pipe(taken) != 0)
            return -1;
        const std::string path = m_file.string();
        const pid_t starter = ::fork();
        if (starter == 0) {
            if (::fork() == 0) {
                const pid_t myStarter = ::getppid();
                const auto file = platform::HandedOverFile::take(path, path);
                if (!file)
                    ::_exit(90);
                if (file->removeIfStarterEnded() != ECHILD)
                    ::_exit(91);
                if (::write(taken[1], "t", 1) != 1)
                    ::_exit(92);
                // Waits at most about 5 s (5000 × 1 ms) for getppid to change, that is, for the
                // starter's end to be seen. The result of the last call becomes the exit code, and
                // 0, ENOENT and ESTALE all fit in the 8-bit status.
                for (int i = 0; i < 5000 && ::getppid() == myStarter; ++i)
                    ::usleep(1000);
                meanwhile();
                ::_exit(file->removeIfStarterEnded());
            }
            ::close(taken[1]); // a grandchild that ends early ends the read too
            char c;
            // End of file also ends the wait. With the starter's own write end closed, a
            // grandchild that exits without writing leaves no writer.
            while (::read(taken[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(taken[0]);
        ::close(taken[1]);
        int status = 0;
        ::waitpid(starter, &status, 0);
        pid_t done;
        // waitpid has already reaped the starter, so wait() collects the grandchild that was
        // reparented to this process.
        while ((done = ::wait(&status)) < 0 && errno == EINTR) {
        }
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path m_dir, m_file;
};

TEST_F(HandedOverFile, OnlyTheExpectedFileIsTaken)
{
    std::ofstream(m_dir / "other.sfu") << "image";
    // Through the link the path differs but names the same device and inode, so it is taken.
    // other.sfu has equal contents but is another file.
    fs::create_directory_symlink(m_dir / "data", m_dir / "link");
    const struct {
        fs::path given;
        bool taken;
    } cases[] = {
        {m_file, true},
        {m_dir / "link" / "firmwareUpdate.sfu", true}, // the same file by another way
        {m_dir / "other.sfu", false},                  // same contents, another file
        {m_dir / "missing.sfu", false},
        {m_dir / "data", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::HandedOverFile::take(c.given.string(), m_file.string()).has_value(), c.taken) << c.given;
    // When `expected` is missing there is nothing to compare with, so even the real file is
    // refused.
    EXPECT_FALSE(platform::HandedOverFile::take(m_file.string(), (m_dir / "missing.sfu").string()));
}

TEST_F(HandedOverFile, StaysWhileTheStarterRuns)
{
    const auto file = platform::HandedOverFile::take(m_file.string(), m_file.string());
    ASSERT_TRUE(file);
    // The starter of the test process is still running, so the file stays.
    EXPECT_EQ(file->removeIfStarterEnded(), ECHILD);
    EXPECT_TRUE(fs::exists(m_file));
}

TEST_F(HandedOverFile, RemovedAfterTheStarterEndedOnlyWhenStillTheSameFile)
{
    EXPECT_EQ(startedAndLeftBehind([] {}), 0);
    EXPECT_FALSE(fs::exists(m_file));

    // A new handoff wrote a new file meanwhile: it stays.
    std::ofstream(m_file) << "image";
    // A new file renamed over the path has another inode. The old one is still open in the
    // grandchild, so its number cannot come back yet, and the result is ESTALE.
    EXPECT_EQ(startedAndLeftBehind([this] {
                  fs::remove(m_file);
                  std::ofstream(m_dir / "new") << "a newer image";
                  fs::rename(m_dir / "new", m_file);
              }),
              ESTALE);
    EXPECT_TRUE(fs::exists(m_file));

    // Removed by someone else meanwhile.
    std::ofstream(m_file) << "image";
    EXPECT_EQ(startedAndLeftBehind([this] { fs::remove(m_file); }), ENOENT);
}

// The writer's clean-up at its start: only a file nobody has taken and that
// was not written just now goes.
TEST_F(HandedOverFile, LeftBehindFileIsRemovedOnlyWhenNobodyHoldsItAndItIsNotFresh)
{
    using namespace std::chrono_literals;
    const auto age = [this](const fs::path& path) {
        // Sets the times one hour back, far past the 60 s quiet time. AT_SYMLINK_NOFOLLOW would
        // age a link itself rather than its target.
        const timespec old[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW);
    };
    std::ofstream(m_dir / "target") << "elsewhere";
    const struct {
        const char* name;
        std::function<void()> arrange;
        int result;
        bool stays;
    } cases[] = {
        {"stale", [&] { age(m_file); }, 0, false},
        {"fresh", [] {}, EAGAIN, true},
        {"missing", [&] { fs::remove(m_file); }, ENOENT, false},
        {"a folder", [&] { fs::remove(m_file), fs::create_directory(m_file); }, ESTALE, true},
        {"a symbolic link",
         [&] {
             fs::remove(m_file);
             fs::create_symlink(m_dir / "target", m_file);
         },
         ESTALE, true},
    };
    for (const auto& c : cases) {
        // Each case starts from a regular file written just now, and its arrange step changes what
        // stands at the path.
        fs::remove_all(m_file);
        std::ofstream(m_file) << "image";
        c.arrange();
        EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(m_file.string(), 60s), c.result) << c.name;
        // symlink_status checks the entry itself without following a link, so a kept link counts
        // as staying.
        EXPECT_EQ(fs::exists(fs::symlink_status(m_file)), c.stays) << c.name;
    }
    EXPECT_TRUE(fs::exists(m_dir / "target"));

    // Taken by an updater: kept however old it is, and removable once let go.
    fs::remove_all(m_file);
    std::ofstream(m_file) << "image";
    age(m_file);
    {
        const auto taken = platform::HandedOverFile::take(m_file.string(), m_file.string());
        ASSERT_TRUE(taken);
        // The file is aged past the quiet time yet gives EBUSY while held. When `taken` leaves
        // scope its destructor lets go, and the same call then removes it.
        EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(m_file.string(), 60s), EBUSY);
        EXPECT_TRUE(fs::exists(m_file));
    }
    EXPECT_EQ(platform::HandedOverFile::removeIfLeftBehind(m_file.string(), 60s), 0);
    EXPECT_FALSE(fs::exists(m_file));
}

// The lock lives with the taker's process: one that ended, however it
// ended, holds nothing.
TEST_F(HandedOverFile, LockEndsWithTheTakersProcess)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t taker = ::fork();
    ASSERT_GE(taker, 0);
    if (taker == 0) {
        const auto file = platform::HandedOverFile::take(m_file.string(), m_file.string());
        (void)!::write(ready[1], file ? "t" : "f", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(taken, 't');
    const int fd = ::open(m_file.c_str(), O_RDONLY);
    // The test's own descriptor is a separate open, so its exclusive flock conflicts with the
    // taker's shared one. LOCK_NB makes the failure immediate.
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "not locked while the taker runs";
    ::kill(taker, SIGKILL);
    ::waitpid(taker, nullptr, 0);
    // SIGKILL gives the taker no chance to run destructors. The kernel drops the lock with the
    // killed process's descriptor, so the exclusive lock now succeeds.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

} // namespace
