// Every write the programs make to a file, cut by SIGKILL at each of its
// steps (each write, fsync and rename on the file or its folder, one after
// the other), with the real programs: afterwards the file holds what it held
// before or the whole new contents, never part of either, and the next start
// works and writes it whole. The kill comes from the kill-at-call library
// preloaded into the program.
#include "flashwell/SfuFile.h"
#include "online/FirmwareHandoff.h"
#include "platform/settings/SettingsStore.h"
#include "tests/e2e/common/ChildProcess.h"
#include "tests/e2e/common/UpdateServerProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::readText;

constexpr int kKilled = 128 + SIGKILL;
// No write here makes more calls of one kind than this.
constexpr int kMostCallsOfAKind = 12;

// The environment that makes the program kill itself at the n-th `call` on
// a path that contains `pattern`.
std::vector<std::string> killAt(const std::string& call, const std::string& pattern, int n)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + KILL_AT_CALL, "QZ_KILL_CALL=" + call, "QZ_KILL_PATH=" + pattern,
            "QZ_KILL_AT=" + std::to_string(n),
            // A library preloaded before the sanitizer's runtime.
            std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":verify_asan_link_order=0"};
}

std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A file's bytes; none when it is missing.
std::optional<std::string> contents(const std::string& path)
{
    if (!fs::exists(path))
        return std::nullopt;
    return readText(path);
}

std::string shown(const std::optional<std::string>& bytes)
{
    if (!bytes)
        return "(no file)";
    return std::to_string(bytes->size()) + " bytes: " + bytes->substr(0, 120);
}

// One kind of call the write makes, and how many of them at least: a
// durable replacement writes its temporary file, flushes it, renames it
// over the file and flushes the folder.
struct Step {
    const char* call;
    int atLeast;
};
const std::vector<Step> kDurableSteps = {{"write", 1}, {"fsync", 2}, {"rename", 1}};

// One write a program makes to one file.
struct Write {
    std::string name;
    std::string target;  // the file written
    std::string pattern; // the calls cut: the target's folder, so that its own fsync counts too
    std::vector<Step> steps;
    std::function<void()> arrange;                                    // lays down the earlier file
    std::function<int(const std::vector<std::string>& extraEnv)> run; // 0 when the program did its work
};

// Files in the target's folder that are neither the target nor one of the
// `expected` names, nor a temporary named after the target (a killed
// replacement leaves one, recognisable, which no start reads).
std::vector<std::string> strays(const Write& w, const std::set<std::string>& expected)
{
    const fs::path target(w.target);
    const std::string temporaryPrefix = target.filename().string() + ".tmp-";
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name != target.filename().string() && !expected.contains(name) && !name.starts_with(temporaryPrefix))
            found.push_back(name);
    }
    return found;
}

void cutAtEveryStep(const Write& w, const std::set<std::string>& expectedBeside = {})
{
    w.arrange();
    const std::optional<std::string> before = contents(w.target);
    ASSERT_EQ(w.run({}), 0) << w.name << ": the write without a fault";
    const std::optional<std::string> whole = contents(w.target);
    ASSERT_NE(before, whole) << w.name << ": the write changed nothing";

    std::string summary = w.name + " cut at";
    for (const Step& step : w.steps) {
        int cuts = 0;
        for (int n = 1; n <= kMostCallsOfAKind; ++n) {
            const std::string at = w.name + " killed at " + step.call + " " + std::to_string(n);
            w.arrange();
            const int code = w.run(killAt(step.call, w.pattern, n));
            if (code != kKilled) {
                // Fewer such calls than n: the write ran to its end.
                EXPECT_EQ(code, 0) << at;
                EXPECT_EQ(contents(w.target), whole) << at;
                break;
            }
            ++cuts;
            const std::optional<std::string> left = contents(w.target);
            EXPECT_TRUE(left == before || left == whole) << at << ": the file holds " << shown(left);
            EXPECT_EQ(strays(w, expectedBeside), std::vector<std::string>{}) << at;
            // The next start reads what is there and writes the file whole.
            EXPECT_EQ(w.run({}), 0) << at << ": the next start";
            EXPECT_EQ(contents(w.target), whole) << at << ": after the next start";
        }
        EXPECT_GE(cuts, step.atLeast) << w.name << ": fewer " << step.call << " calls than a durable write makes";
        summary += " " + std::to_string(cuts) + " " + step.call;
    }
    std::printf("%s\n", summary.c_str());
}

class KilledMidWrite : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(folder());
        fs::create_directories(m_dir.file("data"));
    }

    // The folder of the file under test; the shim cuts only calls there.
    std::string folder() const { return m_dir.file("files"); }
    std::string file(const std::string& name) const { return folder() + "/" + name; }

    static void writeFile(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }

    std::string earlierSettings() const
    {
        return "Windows Registry Editor Version 5.00\n\n"
               "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Zorada\\Ridodir\\1.00]\n"
               "\"UpdateServer\"=\"127.0.0.1:1\"\n"
               "\"bUSER\"=hex:01,02\n"
               "\"bPASS\"=hex:03,04\n";
    }

    // A window program started, shown, and told to stop as a session's end
    // does: it writes its window position into the settings as it closes.
    int showAndClose(const char* program, const char* announce, int closedCode, const std::vector<std::string>& extra)
    {
        const std::string log = m_dir.file("window.log");
        e2e::Background running(
            {program},
            joined({"QT_QPA_PLATFORM=offscreen", "QZ_HID=sim:" + m_dir.file("no-pedal.sock"),
                    "QZ_REGISTRY=" + file("registry.reg"), "XDG_DATA_HOME=" + m_dir.file("data"),
                    "QZ_INSTANCE_TAG=killed-" + std::to_string(::getpid()), std::string(announce) + "=1"},
                   extra),
            log);
        if (!e2e::waitUntil([&] { return readText(log).find(": shown") != std::string::npos; }, 20s)) {
            ADD_FAILURE() << program << " was not shown: " << readText(log);
            return -2;
        }
        const int code = running.stop(10s);
        return code == closedCode ? 0 : code;
    }

    e2e::TempDir m_dir;
};

// The settings store's own write (any value, here a text), and the
// remembered sign-in, whose two values are one write: a kill never leaves a
// new name beside an old password.
TEST_F(KilledMidWrite, SettingsStoreAndRememberedSignIn)
{
    const std::string registry = file("registry.reg");
    const auto writer = [&](std::vector<std::string> args) {
        return [this, registry, args](const std::vector<std::string>& env) {
            std::vector<std::string> argv{STORE_WRITER, registry};
            argv.insert(argv.end(), args.begin(), args.end());
            const auto r = e2e::run(argv, env);
            return r.exitCode;
        };
    };
    const auto arrange = [&] { writeFile(registry, earlierSettings()); };
    cutAtEveryStep({"settings value", registry, folder(), kDurableSteps, arrange,
                    writer({"set", "UpdateServer", "updates.example:8080"})},
                   {"registry.reg.lock"});
    cutAtEveryStep({"remembered sign-in", registry, folder(), kDurableSteps, arrange,
                    writer({"credentials", "new.user@example.com", "a new password"})},
                   {"registry.reg.lock"});
}

// The window position, written as the window closes, by both window
// programs.
TEST_F(KilledMidWrite, WindowPositionAtClose)
{
    const std::string registry = file("registry.reg");
    const auto arrange = [&] { writeFile(registry, earlierSettings()); };
    cutAtEveryStep(
        {"tunedeck's window position", registry, folder(), kDurableSteps, arrange,
         [&](const std::vector<std::string>& env) { return showAndClose(TUNEDECK, "TUNEDECK_ANNOUNCE", 0, env); }},
        {"registry.reg.lock"});
    cutAtEveryStep({"flashwell's window position", registry, folder(), kDurableSteps, arrange,
                    [&](const std::vector<std::string>& env) {
                        // An interactive session ends with 1.
                        return showAndClose(FLASHWELL, "FLASHWELL_ANNOUNCE", 1, env);
                    }},
                   {"registry.reg.lock"});
}

// pedalctl read -o: an export over an earlier one.
TEST_F(KilledMidWrite, ExportedImage)
{
    const std::string socket = m_dir.file("pedal.sock");
    e2e::Background pedal({PEDAL_SIM, "--socket", socket});
    ASSERT_TRUE(e2e::waitForPath(socket));
    std::string configuration(1500, '\0');
    for (size_t i = 0; i < configuration.size(); ++i)
        configuration[i] = static_cast<char>(i * 13 + 5);
    configuration[12] = static_cast<char>(1500 & 0xFF);
    configuration[13] = static_cast<char>(1500 >> 8);
    writeFile(m_dir.file("config.bin"), configuration);
    ASSERT_EQ(e2e::run({PEDALCTL, "write", "config", m_dir.file("config.bin")}, {"QZ_HID=sim:" + socket}).exitCode, 0);

    const std::string exported = file("config.out");
    cutAtEveryStep({"exported configuration", exported, folder(), kDurableSteps,
                    [&] { writeFile(exported, "an earlier export, whole"); },
                    [&](const std::vector<std::string>& env) {
                        return e2e::run({PEDALCTL, "read", "config", "-o", exported},
                                        joined({"QZ_HID=sim:" + socket}, env))
                            .exitCode;
                    }});
}

// A standard MIDI file of one track: 4/4 at 120 beats a minute for `bars`
// bars, 480 ticks a beat.
std::string midiFile(unsigned bars)
{
    const unsigned ticks = bars * 4 * 480;
    std::string track = {0, '\xFF', 0x51, 3, 0x07, '\xA1', 0x20, 0, '\xFF', 0x58, 4, 4, 2, 24, 8};
    std::string length; // the end's delta time, seven bits a byte
    for (unsigned rest = ticks; rest; rest >>= 7)
        length.insert(length.begin(), static_cast<char>((rest & 0x7F) | (length.empty() ? 0 : 0x80)));
    track += length + std::string{'\xFF', 0x2F, 0};
    std::string smf = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, '\xE0', 'M', 'T', 'r', 'k', 0, 0, 0};
    smf += static_cast<char>(track.size());
    return smf + track;
}

// tempolor-cli backup-make over an earlier backup.
TEST_F(KilledMidWrite, TempoMapBackup)
{
    writeFile(m_dir.file("a.mid"), midiFile(8));
    writeFile(m_dir.file("b.mid"), midiFile(32));
    const auto backup = [&](const std::string& path, const std::string& slot, const std::vector<std::string>& env) {
        const auto r = e2e::run({TEMPOLOR_CLI, "backup-make", path, "--slot", slot}, env);
        if (r.exitCode != 0 && r.exitCode != kKilled)
            ADD_FAILURE() << r.err;
        return r.exitCode;
    };
    ASSERT_EQ(backup(m_dir.file("earlier.tpl"), "1=" + m_dir.file("a.mid"), {}), 0);
    const std::string earlier = readText(m_dir.file("earlier.tpl"));
    const std::string target = file("set.tpl");
    cutAtEveryStep(
        {"tempo-map backup", target, folder(), kDurableSteps, [&] { writeFile(target, earlier); },
         [&](const std::vector<std::string>& env) { return backup(target, "2=" + m_dir.file("b.mid"), env); }});
}

// The temporary firmware file pedalctl apply writes for the updater: cut
// while it is written, the updater never sees it and the pedal is never
// switched to its update mode; the next apply hands over the whole image.
TEST_F(KilledMidWrite, TemporaryFirmwareFile)
{
    const std::string socket = m_dir.file("pedal.sock");
    e2e::Background pedal({PEDAL_SIM, "--socket", socket, "--firmware", "1.2.0"});
    ASSERT_TRUE(e2e::waitForPath(socket));
    const std::string image = "KELBIXFW" + std::string(64 * 1024, '\x5A');
    writeFile(m_dir.file("fw.sfu"), image);
    std::ofstream(m_dir.file("catalog.txt"))
        << "update model=0003 type=firmware file=fw.sfu version=2.0 message=Firmware 2.0\n";
    const std::string got = m_dir.file("updater-got.sfu");
    const std::string updater = m_dir.file("updater.sh");
    std::ofstream(updater) << "#!/bin/sh\n"
                           << "f=$(printf '%s' \"$1\" | sed 's/^-path:\"//; s/\"$//')\n"
                           << "cp \"$f\" '" << got << "'\n";
    fs::permissions(updater, fs::perms::owner_all);
    const std::string registry = m_dir.file("registry.reg");
    ASSERT_TRUE(platform::SettingsStore(registry).setString(online::kUpdaterKey, "path", updater));
    e2e::UpdateServerProcess server(UPDATE_SERVER, m_dir, {"--catalog", m_dir.path()});
    ASSERT_TRUE(server.ready()) << server.output();

    const std::string dataFolder = m_dir.file("data/quorvane-zorada");
    const std::string temporary = dataFolder + "/" + online::kFirmwareFileName;
    const auto apply = [&](const std::vector<std::string>& env) {
        return e2e::run(
            {PEDALCTL, "apply", "--server", server.address(), "--index", "0"},
            joined({"QZ_HID=sim:" + socket, "QZ_REGISTRY=" + registry, "XDG_DATA_HOME=" + m_dir.file("data")}, env));
    };
    const auto pedalMode = [&] { return e2e::run({PEDAL_SIM, "ctl", socket, "status"}).out; };

    const auto cut = apply(killAt("fwrite", temporary, 1));
    ASSERT_EQ(cut.exitCode, kKilled) << cut.err;
    EXPECT_FALSE(fs::exists(got)) << "the updater ran";
    EXPECT_NE(pedalMode().find("pid_0003"), std::string::npos) << "the pedal was switched: " << pedalMode();
    EXPECT_TRUE(fs::exists(temporary)) << "what the cut left";

    // The next apply writes the whole image over it, in its one write.
    const auto next = apply(killAt("fwrite", temporary, 2));
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_EQ(contents(got), image);
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_NE(pedalMode().find("pid_8002"), std::string::npos) << pedalMode();
}

// A number pedal-sim's status line gives after `name=`.
long pedalStatus(const std::string& socket, const std::string& name)
{
    const std::string text = e2e::run({PEDAL_SIM, "ctl", socket, "status"}).out;
    const auto at = text.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::atol(text.c_str() + at + name.size() + 2);
}

// The writers of the pedal's memory killed in the middle of it: the pedal
// sees a write that stops, and the next run writes it whole. pedalctl
// writing the configuration, and Flashwell writing the firmware's pages
// (the pedal stays in its bootloader, where the next flash finds it).
TEST_F(KilledMidWrite, WritersOfThePedalsMemory)
{
    const std::string socket = m_dir.file("pedal.sock");
    std::vector<std::uint8_t> image(24 * 1024 + 100);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const auto packed = flashwell::packSfu({0x2368, 0x8002, "Tuner Pedal", {2, 0, 0}}, image);
    writeFile(m_dir.file("fw.sfu"), std::string(packed.begin(), packed.end()));
    std::string configuration(2000, '\0');
    for (size_t i = 0; i < configuration.size(); ++i)
        configuration[i] = static_cast<char>(i * 13 + 5);
    configuration[12] = static_cast<char>(2000 & 0xFF);
    configuration[13] = static_cast<char>(2000 >> 8);
    writeFile(m_dir.file("config.bin"), configuration);
    const std::string flashed = m_dir.file("flash.bin");

    const struct {
        const char* name;
        std::vector<std::string> pedal; // pedal-sim's options
        std::vector<std::string> writer;
        const char* progress; // pedal-sim's count that shows the write under way
        std::function<void()> checkWhole;
    } writers[] = {
        {"pedalctl write config",
         {},
         {PEDALCTL, "write", "config", m_dir.file("config.bin")},
         "frames",
         [&] {
             const auto back =
                 e2e::run({PEDALCTL, "read", "config", "-o", m_dir.file("back.bin")}, {"QZ_HID=sim:" + socket});
             EXPECT_EQ(back.exitCode, 0) << back.err;
             EXPECT_EQ(readText(m_dir.file("back.bin")), configuration);
         }},
        {"flashwell's pages",
         {"--mode", "update", "--flash-out", flashed},
         {FLASHWELL, "--headless", "-path:\"" + m_dir.file("fw.sfu") + "\"", "-id:vid_2368&pid_8002"},
         "pages",
         [&] {
             EXPECT_TRUE(e2e::TempDir::readPath(flashed) == image);
             EXPECT_NE(e2e::run({PEDAL_SIM, "ctl", socket, "status"}).out.find("vid_2368&pid_0003"), std::string::npos);
         }},
    };
    for (const auto& w : writers) {
        std::vector<std::string> argv{PEDAL_SIM, "--socket", socket};
        argv.insert(argv.end(), w.pedal.begin(), w.pedal.end());
        e2e::Background pedal(argv);
        ASSERT_TRUE(e2e::waitForPath(socket)) << w.name;
        // Every reply late: the write is still going when it is killed.
        e2e::run({PEDAL_SIM, "ctl", socket, "fault late=40"});
        const long before = pedalStatus(socket, w.progress);
        {
            e2e::Background writer(w.writer, {"QZ_HID=sim:" + socket}, m_dir.file("writer.log"));
            ASSERT_TRUE(e2e::waitUntil([&] { return pedalStatus(socket, w.progress) >= before + 3; }, 20s))
                << w.name << ": the write never began";
            ::kill(writer.pid(), SIGKILL);
            EXPECT_EQ(writer.stop(5s), kKilled) << w.name;
        }
        e2e::run({PEDAL_SIM, "ctl", socket, "clear-faults"});
        const auto again = e2e::run(w.writer, {"QZ_HID=sim:" + socket}, 60s);
        EXPECT_EQ(again.exitCode, 0) << w.name << ": " << again.out << again.err;
        w.checkWhole();
        fs::remove(socket);
    }
}

} // namespace
