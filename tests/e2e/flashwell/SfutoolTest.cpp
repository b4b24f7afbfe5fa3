// sfutool as users script it.
#include "tests/e2e/flashwell/PedalSimProcess.h"

#include <gtest/gtest.h>

using namespace fwe2e;

TEST(Sfutool, PackThenInfoShowsTheHeader)
{
    TempDir dir;
    // The image is 2500 bytes, each 0x5A.
    std::string raw = dir.write("image.bin", std::vector<std::uint8_t>(2500, 0x5A));
    // The vid has a 0x prefix and the pid has none; the info line shows both read as hexadecimal.
    auto p = e2e::run({SFUTOOL, "pack", "--vid", "0x2368", "--pid", "8002", "--name", "Tuner Pedal", "--version",
                       "1.4.7", raw, dir.file("fw.sfu")});
    ASSERT_EQ(p.exitCode, 0) << p.err;
    auto i = e2e::run({SFUTOOL, "info", dir.file("fw.sfu")});
    EXPECT_EQ(i.exitCode, 0) << i.err;
    // The third version part prints with two digits, so 1.4.7 appears as 1.4.07.
    EXPECT_EQ(i.out, "device: Tuner Pedal\ntarget: vid_2368&pid_8002\nversion: 1.4.07\nimage: 2500 bytes\n");
    auto bytes = dir.read("fw.sfu");
    // The file is a 56-byte header followed by the image, unchanged in length.
    ASSERT_EQ(bytes.size(), 56u + 2500);
    // The first 8 bytes hold the fixed file marker.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KELBIXFW");
}

TEST(Sfutool, BadInputFailsWithOneLineSayingWhy)
{
    TempDir dir;
    std::string raw = dir.write("image.bin", {1, 2, 3});
    std::string notSfu = dir.write("notes.txt", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
    // The cases include a version part of 256 and a name of 32 characters, each outside what pack
    // accepts.
    struct Case {
        const char* name;
        std::vector<std::string> argv;
    } cases[] = {
        {"info on a missing file", {SFUTOOL, "info", dir.file("none.sfu")}},
        {"info on another kind of file", {SFUTOOL, "info", notSfu}},
        {"version out of range",
         {SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "P", "--version", "1.256.0", raw,
          dir.file("o")}},
        {"name too long",
         {SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", std::string(32, 'n'), "--version", "1.0.0", raw,
          dir.file("o")}},
        {"identifier not hexadecimal",
         {SFUTOOL, "pack", "--vid", "23g8", "--pid", "8002", "--name", "P", "--version", "1.0.0", raw, dir.file("o")}},
        {"missing image",
         {SFUTOOL, "pack", "--vid", "2368", "--pid", "8002", "--name", "P", "--version", "1.0.0", dir.file("none.bin"),
          dir.file("o")}},
    };
    // Each case must exit with 1, print exactly one line on standard error, and print nothing on
    // standard output.
    for (const auto& c : cases) {
        auto r = e2e::run(c.argv);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
    // None of the failed packs may leave any content at o.
    EXPECT_TRUE(dir.read("o").empty()) << "no output file left behind";

    // Without a command: one line saying why, then the usage.
    auto r = e2e::run({SFUTOOL});
    EXPECT_EQ(r.exitCode, 1);
    // The first line of the error output is the reason, before the usage text.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "sfutool: no command given");
    EXPECT_NE(r.err.find("\nUsage: sfutool info FILE\n"), std::string::npos) << r.err;
}
