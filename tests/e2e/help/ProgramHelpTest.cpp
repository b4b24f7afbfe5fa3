// Every program and tool answers --help and --version from its help source,
// and an unknown option with one line, the usage and exit code 1.
#include "tests/e2e/common/ChildProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Program {
    std::string name, path;
};

std::vector<Program> programs()
{
    std::vector<Program> list;
    std::stringstream all(PROGRAMS);
    std::string entry;
    while (std::getline(all, entry, ',')) {
        const auto eq = entry.find('=');
        list.push_back({entry.substr(0, eq), entry.substr(eq + 1)});
    }
    return list;
}

// The program with one argument, at most 10 s (a hanging program fails the
// test instead of stalling it).
e2e::RunResult run(const std::string& path, const std::string& argument)
{
    return e2e::run({path, argument}, {"QT_QPA_PLATFORM=offscreen"}, std::chrono::seconds(10));
}

// The "USAGE:" lines and option terms of a help source.
std::vector<std::string> expectedPieces(const std::string& name)
{
    std::ifstream in(fs::path(HELP_SOURCES) / (name + ".txt"));
    std::vector<std::string> pieces;
    std::string line;
    bool inOptions = false;
    while (std::getline(in, line)) {
        if (line.rfind("USAGE: ", 0) == 0)
            pieces.push_back(line.substr(7));
        if (line.rfind("SECTION:", 0) == 0)
            inOptions = line.find("Options") != std::string::npos;
        else if (inOptions && line.find(" | ") != std::string::npos)
            pieces.push_back(line.substr(0, line.find(" | ")));
    }
    return pieces;
}

TEST(ProgramHelp, HelpShowsEveryUsageAndOptionOfTheSource)
{
    for (const Program& p : programs()) {
        const e2e::RunResult r = run(p.path, "--help");
        EXPECT_EQ(r.exitCode, 0) << p.name;
        EXPECT_EQ(r.out.rfind("Usage: " + p.name, 0), 0u) << p.name << ":\n" << r.out;
        const auto pieces = expectedPieces(p.name);
        ASSERT_FALSE(pieces.empty()) << "no help source for " << p.name;
        for (const std::string& piece : pieces)
            EXPECT_NE(r.out.find(piece), std::string::npos) << p.name << " --help lacks: " << piece;
    }
}

TEST(ProgramHelp, VersionIsOneLine)
{
    for (const Program& p : programs()) {
        const e2e::RunResult r = run(p.path, "--version");
        EXPECT_EQ(r.exitCode, 0) << p.name;
        EXPECT_TRUE(std::regex_match(r.out, std::regex(p.name + " [0-9]+\\.[0-9]+\\.[0-9]+\n")))
            << p.name << ": " << r.out;
    }
}

TEST(ProgramHelp, UnknownOptionGivesOneLineTheUsageAndExitCodeOne)
{
    for (const Program& p : programs()) {
        if (p.name == "flashwell")
            continue; // its command line takes any argument as a -path:/-id: token
        const e2e::RunResult r = run(p.path, "--no-such-option");
        EXPECT_EQ(r.exitCode, 1) << p.name;
        EXPECT_EQ(r.err.rfind(p.name + ": ", 0), 0u) << p.name << ":\n" << r.err;
        EXPECT_NE(r.err.find("\nUsage: " + p.name), std::string::npos) << p.name << ":\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << p.name;
    }
}

} // namespace
