// pedalctl through hidapi's hidraw backend against the emulated node: the
// bytes that reach the pedal's memory and come back from it are compared
// with the same model read over its simulator socket.
#include "tests/hidraw/HidrawBed.h"

#include <gtest/gtest.h>

using hidraw_test::HidrawBed;

namespace {

// Byte i is (i·29 + 7) mod 256. Bytes 12–13 then hold the length, low byte first; for example,
// 1700 = 0x06A4 gives c[12] = 0xA4 and c[13] = 0x06.
std::vector<std::uint8_t> configuration(std::size_t length)
{
    std::vector<std::uint8_t> c(length);
    for (std::size_t i = 0; i < length; ++i)
        c[i] = static_cast<std::uint8_t>(i * 29 + 7);
    c[12] = static_cast<std::uint8_t>(length);
    c[13] = static_cast<std::uint8_t>(length >> 8);
    return c;
}

// The bed's environment carries umockdev's preload, so pedalctl uses its real hidraw backend.
e2e::RunResult pedalctl(const HidrawBed& bed, std::vector<std::string> args)
{
    args.insert(args.begin(), PEDALCTL);
    return e2e::run(args, bed.environment());
}

// The same model over its other transport, as a second witness.
e2e::RunResult pedalctlOverSocket(const HidrawBed& bed, std::vector<std::string> args)
{
    // No umockdev environment here: QZ_HID points pedalctl at the model's control socket instead
    // of the node.
    args.insert(args.begin(), PEDALCTL);
    return e2e::run(args, {"QZ_HID=sim:" + bed.dir().file("control.sock")});
}

} // namespace

TEST(PedalctlHidraw, InfoReadsTheIdentityInBothModes)
{
    struct Case {
        std::vector<std::string> options;
        std::string expected;
    };
    // Both cases share one identity and differ only in mode. Hardware 1.4.2 is printed as
    // "1.4.02".
    const std::vector<Case> cases = {
        {{"--hardware", "1.4.2", "--firmware", "3.0.17"},
         "hardware: 1.4.02\nfirmware: 3.0.17\nuid: 515A00174299102030405060\nmode: normal\n"},
        {{"--mode", "update", "--hardware", "1.4.2", "--firmware", "3.0.17"},
         "hardware: 1.4.02\nfirmware: 3.0.17\nuid: 515A00174299102030405060\nmode: update\n"},
    };
    for (const Case& c : cases) {
        // A fresh bed per case, since the mode is fixed when the emulator starts.
        HidrawBed bed(c.options);
        ASSERT_TRUE(bed.ready()) << bed.log();
        auto r = pedalctl(bed, {"info"});
        EXPECT_EQ(r.exitCode, 0) << r.err << bed.log();
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(bed.findings(), "");
    }
}

TEST(PedalctlHidraw, ReadsTheConfigurationTheModelHolds)
{
    const auto config = configuration(1700);
    // 2048 bytes of 0xFF are split into two 1024-byte areas. The 1700-byte configuration spans
    // both, so the read must cross into area 1 and return exactly 1700 bytes, not the 0xFF padding
    // after them.
    std::vector<std::uint8_t> image(2048, 0xFF);
    std::copy(config.begin(), config.end(), image.begin());
    e2e::TempDir files;
    files.write("area0.bin", {image.begin(), image.begin() + 1024});
    files.write("area1.bin", {image.begin() + 1024, image.end()});
    HidrawBed bed({"--area", "0=" + files.file("area0.bin"), "--area", "1=" + files.file("area1.bin")});
    ASSERT_TRUE(bed.ready()) << bed.log();

    auto r = pedalctl(bed, {"read", "config", "-o", files.file("back.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.err << bed.log();
    EXPECT_EQ(files.read("back.bin"), config);
    EXPECT_EQ(bed.findings(), "");
}

TEST(PedalctlHidraw, WritesTheConfigurationByteForByte)
{
    HidrawBed bed;
    ASSERT_TRUE(bed.ready()) << bed.log();
    // 2039 bytes is more than one 1024-byte area, so the status must show two area writes and none
    // rejected.
    const auto config = configuration(2039);
    e2e::TempDir files;
    files.write("config.bin", config);

    auto w = pedalctl(bed, {"write", "config", files.file("config.bin")});
    ASSERT_EQ(w.exitCode, 0) << w.err << bed.log();
    EXPECT_NE(bed.control("status").out.find("area-writes=2 rejected=0"), std::string::npos)
        << bed.control("status").out;

    // Read back over hidraw, and from the model's memory over the socket.
    auto back = pedalctl(bed, {"read", "config", "-o", files.file("hidraw.bin")});
    ASSERT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(files.read("hidraw.bin"), config);
    // A second read through the simulator socket checks the model's memory itself, not only what
    // the hidraw path returns.
    auto witness = pedalctlOverSocket(bed, {"read", "config", "-o", files.file("socket.bin")});
    ASSERT_EQ(witness.exitCode, 0) << witness.err;
    EXPECT_EQ(files.read("socket.bin"), config);
    EXPECT_EQ(bed.findings(), "");
}
