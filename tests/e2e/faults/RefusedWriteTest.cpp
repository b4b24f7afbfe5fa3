// Every write the programs make to a file, refused by the system: a full
// disk (a file-size limit, with SIGXFSZ ignored, so that a write past it
// fails with EFBIG as on a full disk, without root), a read-only folder and
// an unreadable file (the program run as the unprivileged user nobody: root
// reads and writes any file whatever its mode). Each time the user is told
// why, and the earlier file is still there, byte for byte.
#include "online/FirmwareHandoff.h"
#include "online/StoredCredentials.h"
#include "platform/settings/SettingsStore.h"
#include "tests/e2e/common/ChildProcess.h"
#include "tests/e2e/common/UpdateServerProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::readText;

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

enum class Refusal { FullDisk, ReadOnlyFolder, UnreadableFile };

const char* nameOf(Refusal r)
{
    switch (r) {
    case Refusal::FullDisk:
        return "full disk";
    case Refusal::ReadOnlyFolder:
        return "read-only folder";
    case Refusal::UnreadableFile:
        return "unreadable file";
    }
    return "";
}

// The reason the user is told.
const char* reasonOf(Refusal r)
{
    return r == Refusal::FullDisk ? "File too large" : "Permission denied";
}

// How a program is held back: a file-size limit, or the user nobody.
struct Limits {
    std::optional<rlim_t> fileSize;
    bool asNobody = false;
};

// Called in a forked child before anything else: ignore SIGXFSZ (a write
// past the limit then fails with EFBIG), set the limit, drop to nobody.
// False when one of them failed.
bool applyLimits(const Limits& limits)
{
    if (limits.fileSize) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{*limits.fileSize, *limits.fileSize};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
    }
    if (limits.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
        return false;
    return true;
}

// A real program run under `limits`, its output (standard output and error)
// read through a pipe, which no file-size limit touches.
class LimitedProgram {
public:
    LimitedProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env, const Limits& limits)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            const int nothing = ::open("/dev/null", O_RDONLY);
            ::dup2(nothing, 0);
            ::dup2(out[1], 1);
            ::dup2(out[1], 2);
            for (const auto& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            if (!applyLimits(limits))
                ::_exit(126);
            std::vector<char*> args;
            for (const auto& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        m_out = out[0];
        ::fcntl(m_out, F_SETFL, O_NONBLOCK);
    }
    ~LimitedProgram()
    {
        if (m_pid > 0 && !m_code) {
            ::kill(-m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0)
            ::close(m_out);
    }
    LimitedProgram(const LimitedProgram&) = delete;
    LimitedProgram& operator=(const LimitedProgram&) = delete;

    const std::string& output()
    {
        char buffer[4096];
        ssize_t n;
        while (m_out >= 0 && (n = ::read(m_out, buffer, sizeof buffer)) > 0)
            m_text.append(buffer, static_cast<size_t>(n));
        return m_text;
    }
    bool said(const std::string& text, std::chrono::milliseconds limit)
    {
        return e2e::waitUntil([&] { return output().find(text) != std::string::npos; }, limit);
    }
    void terminate() { ::kill(m_pid, SIGTERM); }
    // The exit code (128 + the signal that ended it), -1 when it still runs.
    int wait(std::chrono::milliseconds limit)
    {
        e2e::waitUntil(
            [&] {
                int status = 0;
                if (!m_code && ::waitpid(m_pid, &status, WNOHANG) == m_pid)
                    m_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return m_code.has_value();
            },
            limit);
        output();
        return m_code.value_or(-1);
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_text;
    std::optional<int> m_code;
};

// The lines of `text` that hold `part`.
std::vector<std::string> linesWith(const std::string& text, const std::string& part)
{
    std::vector<std::string> found;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos)
            found.push_back(line);
        start = end + 1;
    }
    return found;
}

// Names in a folder other than `expected`: a refused write leaves no
// temporary file behind.
std::vector<std::string> othersIn(const std::string& folder, const std::set<std::string>& expected)
{
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (!expected.contains(entry.path().filename().string()))
            found.push_back(entry.path().filename().string());
    return found;
}

class RefusedWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Nobody must reach the folders of the test.
        fs::permissions(m_dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
        fs::create_directories(folder());
    }

    // Cells run as nobody need root to drop to it.
    bool canDropToNobody() const { return ::geteuid() == 0; }

    // The folder of the file under test.
    std::string folder() const { return m_dir.file("files"); }
    std::string file(const std::string& name) const { return folder() + "/" + name; }

    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    // Makes the folder of the file under test, whose files are nobody's,
    // refuse as `refusal` says; the limits to run the program with.
    Limits refuse(Refusal refusal, const std::string& target, rlim_t fullAt)
    {
        if (refusal == Refusal::FullDisk)
            return {fullAt, false};
        for (const auto& entry : fs::recursive_directory_iterator(folder()))
            ::chown(entry.path().c_str(), kNobody, kNoGroup);
        ::chown(folder().c_str(), kNobody, kNoGroup);
        if (refusal == Refusal::ReadOnlyFolder)
            ::chmod(folder().c_str(), 0555);
        else
            ::chmod(target.c_str(), 0);
        return {std::nullopt, true};
    }

    // Undoes refuse(), so that the test can read what is left and remove it.
    void allow()
    {
        ::chmod(folder().c_str(), 0755);
        for (const auto& entry : fs::directory_iterator(folder()))
            ::chmod(entry.path().c_str(), 0644);
    }

    std::string earlierSettings() const
    {
        return "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"
               "\"UpdateServer\"=\"127.0.0.1:1\"\n";
    }

    e2e::TempDir m_dir;
};

const Refusal kEveryRefusal[] = {Refusal::FullDisk, Refusal::ReadOnlyFolder, Refusal::UnreadableFile};

// The settings store's own write, below every caller: the write fails with
// the reason, the file is left as it was, no temporary stays.
TEST_F(RefusedWrite, SettingsStore)
{
    const std::string registry = file("registry.reg");
    for (const Refusal refusal : kEveryRefusal) {
        if (refusal != Refusal::FullDisk && !canDropToNobody())
            continue;
        writeFile(registry, earlierSettings());
        writeFile(registry + ".lock", "");
        const Limits limits = refuse(refusal, registry, earlierSettings().size());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!applyLimits(limits))
                ::_exit(100);
            const platform::SettingsWrite written =
                platform::SettingsStore(registry).setString(online::kProgramKey, "UpdateServer", "a.example:8080");
            ::_exit(!written && written.error.find(reasonOf(refusal)) != std::string::npos ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        allow();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << nameOf(refusal) << ": the write did not fail so";
        EXPECT_EQ(readText(registry), earlierSettings()) << nameOf(refusal);
        EXPECT_EQ(othersIn(folder(), {"registry.reg", "registry.reg.lock"}), std::vector<std::string>{})
            << nameOf(refusal);
    }
}

// The remembered sign-in: storing it and forgetting it fail with the reason
// (which Tunedeck puts on its status line:
// GravikProcessTest.SignInThatCannotBeStoredSaysSoOnTheStatusLine), and the
// sign-in stored before stays whole.
TEST_F(RefusedWrite, RememberedSignIn)
{
    const std::string registry = file("registry.reg");
    for (const Refusal refusal : {Refusal::FullDisk, Refusal::ReadOnlyFolder}) {
        if (refusal != Refusal::FullDisk && !canDropToNobody())
            continue;
        fs::remove(registry);
        {
            platform::SettingsStore store(registry);
            ASSERT_EQ(online::storeCredentials(store, "earlier@example.com", "earlier password"), "");
        }
        const std::string before = readText(registry);
        const Limits limits = refuse(refusal, registry, before.size());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!applyLimits(limits))
                ::_exit(100);
            platform::SettingsStore store(registry);
            const std::string stored =
                online::storeCredentials(store, "a.much.longer.name@example.com", "and a longer password");
            const online::Credentials kept = online::readStoredCredentials(store);
            if (kept.username != "earlier@example.com" || kept.password != "earlier password")
                ::_exit(2);
            const std::string forgotten = online::deleteStoredCredentials(store);
            const bool full = refusal == Refusal::FullDisk;
            // Forgetting makes the file shorter: a full disk does not stop it.
            ::_exit(stored.find(reasonOf(refusal)) != std::string::npos &&
                            (full ? forgotten.empty() : forgotten.find(reasonOf(refusal)) != std::string::npos)
                        ? 0
                        : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        allow();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << nameOf(refusal);
        const online::Credentials left = online::readStoredCredentials(platform::SettingsStore(registry));
        if (refusal == Refusal::FullDisk) {
            EXPECT_EQ(left.username, "") << "forgotten";
        } else {
            EXPECT_EQ(readText(registry), before);
            EXPECT_EQ(left.username, "earlier@example.com");
            EXPECT_EQ(left.password, "earlier password");
        }
    }
}

// The window position, written as the window closes: one line on standard
// error with the reason, the program ends as it would have, the settings
// file as it was.
TEST_F(RefusedWrite, WindowPositionAtClose)
{
    const struct {
        const char* path;
        const char* announce;
        int closedCode;
    } programs[] = {{TUNEDECK, "TUNEDECK_ANNOUNCE", 0}, {FLASHWELL, "FLASHWELL_ANNOUNCE", 1}};
    const std::string registry = file("registry.reg");
    for (const auto& program : programs) {
        for (const Refusal refusal : kEveryRefusal) {
            if (refusal != Refusal::FullDisk && !canDropToNobody())
                continue;
            const std::string cell = std::string(program.path) + ", " + nameOf(refusal);
            writeFile(registry, earlierSettings());
            writeFile(registry + ".lock", "");
            const Limits limits = refuse(refusal, registry, earlierSettings().size());
            LimitedProgram running({program.path},
                                   {"QT_QPA_PLATFORM=offscreen", "QZ_HID=sim:" + m_dir.file("no-pedal.sock"),
                                    "QZ_REGISTRY=" + registry, "XDG_DATA_HOME=" + m_dir.file("data"),
                                    "HOME=" + m_dir.file("home"), "XDG_RUNTIME_DIR=" + m_dir.file("runtime"),
                                    "QZ_INSTANCE_TAG=refused-" + std::to_string(::getpid()),
                                    std::string(program.announce) + "=1"},
                                   limits);
            ASSERT_TRUE(running.said(": shown", 20s)) << cell << ": " << running.output();
            running.terminate();
            EXPECT_EQ(running.wait(10s), program.closedCode) << cell << ": " << running.output();
            allow();
            const auto told = linesWith(running.output(), "window position was not saved");
            ASSERT_EQ(told.size(), 1u) << cell << ": " << running.output();
            EXPECT_NE(told[0].find(reasonOf(refusal)), std::string::npos) << cell << ": " << told[0];
            EXPECT_EQ(readText(registry), earlierSettings()) << cell;
            EXPECT_EQ(othersIn(folder(), {"registry.reg", "registry.reg.lock"}), std::vector<std::string>{}) << cell;
        }
    }
}

// pedalctl read -o over an earlier export: exit 1 with one line saying why,
// the earlier export whole.
TEST_F(RefusedWrite, ExportedImage)
{
    const std::string socket = m_dir.file("pedal.sock");
    e2e::Background pedal({PEDAL_SIM, "--socket", socket});
    ASSERT_TRUE(e2e::waitForPath(socket));
    ::chmod(socket.c_str(), 0777); // nobody may talk to it too
    const std::string exported = file("config.out");
    const std::string earlier = "an earlier export, whole";
    for (const Refusal refusal : {Refusal::FullDisk, Refusal::ReadOnlyFolder}) {
        if (refusal != Refusal::FullDisk && !canDropToNobody())
            continue;
        writeFile(exported, earlier);
        const Limits limits = refuse(refusal, exported, earlier.size());
        LimitedProgram pedalctl({PEDALCTL, "read", "config", "-o", exported}, {"QZ_HID=sim:" + socket}, limits);
        EXPECT_EQ(pedalctl.wait(30s), 1) << nameOf(refusal) << ": " << pedalctl.output();
        allow();
        EXPECT_EQ(pedalctl.output(), "pedalctl: cannot write " + exported + ": " + reasonOf(refusal) + "\n")
            << nameOf(refusal);
        EXPECT_EQ(readText(exported), earlier) << nameOf(refusal);
        EXPECT_EQ(othersIn(folder(), {"config.out"}), std::vector<std::string>{}) << nameOf(refusal);
    }
}

// tempolor-cli backup-make over an earlier backup in a folder that became
// read-only (a full disk: TempoMapBackup.FailedSaveLeavesTheEarlierBackupWholeAndSaysWhy).
TEST_F(RefusedWrite, TempoMapBackupInAReadOnlyFolder)
{
    if (!canDropToNobody())
        GTEST_SKIP() << "needs root to run tempolor-cli as another user";
    // A standard MIDI file: 4/4 at 120 beats a minute, eight bars.
    const std::string midi = {'M',  'T', 'h',    'd',  0, 0, 0, 6,  0, 0,      0,    1,      1,    '\xE0',
                              'M',  'T', 'r',    'k',  0, 0, 0, 20, 0, '\xFF', 0x51, 3,      0x07, '\xA1',
                              0x20, 0,   '\xFF', 0x58, 4, 4, 2, 24, 8, '\xF8', 0,    '\xFF', 0x2F, 0};
    writeFile(m_dir.file("song.mid"), midi);
    const std::string backup = file("set.tpl");
    const std::string earlier = "an earlier backup, whole";
    writeFile(backup, earlier);
    const Limits limits = refuse(Refusal::ReadOnlyFolder, backup, 0);
    LimitedProgram cli({TEMPOLOR_CLI, "backup-make", backup, "--slot", "1=" + m_dir.file("song.mid")}, {}, limits);
    EXPECT_EQ(cli.wait(30s), 1) << cli.output();
    allow();
    EXPECT_EQ(linesWith(cli.output(), "cannot write: Permission denied").size(), 1u) << cli.output();
    EXPECT_EQ(readText(backup), earlier);
    EXPECT_EQ(othersIn(folder(), {"set.tpl"}), std::vector<std::string>{});
}

// The temporary firmware file pedalctl apply writes for the updater: the
// error "write failed" is told, no partial file stays, the updater never
// runs and the pedal is never switched to its update mode.
TEST_F(RefusedWrite, TemporaryFirmwareFile)
{
    const std::string socket = m_dir.file("pedal.sock");
    e2e::Background pedal({PEDAL_SIM, "--socket", socket, "--firmware", "1.2.0"});
    ASSERT_TRUE(e2e::waitForPath(socket));
    ::chmod(socket.c_str(), 0777);
    writeFile(m_dir.file("fw.sfu"), "KELBIXFW" + std::string(64 * 1024, '\x5A'));
    writeFile(m_dir.file("catalog.txt"),
              "update model=0003 type=firmware file=fw.sfu version=2.0 message=Firmware 2.0\n");
    const std::string ran = m_dir.file("updater-ran");
    const std::string updater = m_dir.file("updater.sh");
    writeFile(updater, "#!/bin/sh\ntouch '" + ran + "'\n");
    ::chmod(updater.c_str(), 0755);
    const std::string registry = m_dir.file("registry.reg");
    ASSERT_TRUE(platform::SettingsStore(registry).setString(online::kUpdaterKey, "path", updater));
    ::chmod(registry.c_str(), 0644);
    ::chmod((registry + ".lock").c_str(), 0666);
    e2e::UpdateServerProcess server(UPDATE_SERVER, m_dir, {"--catalog", m_dir.path()});
    ASSERT_TRUE(server.ready()) << server.output();

    // The data folder is the folder under test.
    const std::string dataFolder = folder() + "/quorvane-zorada";
    const std::string temporary = dataFolder + "/" + online::kFirmwareFileName;
    for (const Refusal refusal : {Refusal::FullDisk, Refusal::ReadOnlyFolder}) {
        if (refusal != Refusal::FullDisk && !canDropToNobody())
            continue;
        fs::create_directories(dataFolder);
        Limits limits{4096, false};
        if (refusal == Refusal::ReadOnlyFolder) {
            ::chmod(folder().c_str(), 0755);
            ::chmod(dataFolder.c_str(), 0555);
            limits = {std::nullopt, true};
        }
        LimitedProgram pedalctl({PEDALCTL, "apply", "--server", server.address(), "--index", "0"},
                                {"QZ_HID=sim:" + socket, "QZ_REGISTRY=" + registry, "XDG_DATA_HOME=" + folder()},
                                limits);
        EXPECT_EQ(pedalctl.wait(30s), 1) << nameOf(refusal) << ": " << pedalctl.output();
        ::chmod(dataFolder.c_str(), 0755);
        EXPECT_EQ(linesWith(pedalctl.output(), online::firmware_messages::kWriteFailed).size(), 1u)
            << nameOf(refusal) << ": " << pedalctl.output();
        EXPECT_FALSE(fs::exists(temporary)) << nameOf(refusal) << ": a partial file stays";
        EXPECT_FALSE(fs::exists(ran)) << nameOf(refusal) << ": the updater ran";
        EXPECT_NE(e2e::run({PEDAL_SIM, "ctl", socket, "status"}).out.find("pid_0003"), std::string::npos)
            << nameOf(refusal) << ": the pedal was switched";
    }
}

} // namespace
