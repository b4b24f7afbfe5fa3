// pedalctl against pedal-sim over its socket, as a user would run them.
#include "tests/e2e/common/ChildProcess.h"

#include <gtest/gtest.h>

#include <fstream>

using e2e::run;

namespace {

// Each test starts its own pedal-sim on a socket in a fresh temporary folder, with whatever
// options it needs. The test then drives it with pedalctl and with pedal-sim's ctl commands.
class PedalctlTest : public ::testing::Test {
protected:
    void startSimulator(std::vector<std::string> extra = {})
    {
        std::vector<std::string> argv = {PEDAL_SIM, "--socket", socket()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        m_sim = std::make_unique<e2e::Background>(argv);
        // Waiting for the socket path keeps pedalctl from reaching for a simulator that is not
        // listening yet.
        ASSERT_TRUE(e2e::waitForPath(socket())) << "pedal-sim did not start";
    }

    e2e::RunResult pedalctl(std::vector<std::string> args)
    {
        args.insert(args.begin(), PEDALCTL);
        // Only QZ_HID is set, so pedalctl reaches the simulator at this test's socket and nothing
        // else.
        return run(args, {"QZ_HID=sim:" + socket()});
    }

    // Sends a command such as unplug, plug or status to the running simulator through its socket
    // and returns what it printed.
    e2e::RunResult control(const std::string& command) { return run({PEDAL_SIM, "ctl", socket(), command}); }

    std::string socket() const { return m_dir.file("pedal.sock"); }
    std::string file(const std::string& name) const { return m_dir.file(name); }

    void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
    {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::vector<std::uint8_t> readBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // A configuration whose header names its own length.
    std::vector<std::uint8_t> configuration(std::size_t length)
    {
        std::vector<std::uint8_t> c(length);
        for (std::size_t i = 0; i < length; ++i)
            c[i] = static_cast<std::uint8_t>(i * 13 + 5);
        // Bytes 12 and 13 hold the length, low byte first: 1500 is 0x05DC, so byte 12 is 0xDC and
        // byte 13 is 0x05.
        c[12] = static_cast<std::uint8_t>(length);
        c[13] = static_cast<std::uint8_t>(length >> 8);
        return c;
    }

    e2e::TempDir m_dir;
    std::unique_ptr<e2e::Background> m_sim;
};

} // namespace

TEST_F(PedalctlTest, InfoShowsIdentityAndMode)
{
    startSimulator({"--hardware", "1.4.2", "--firmware", "3.0.17", "--uid", "0102030405060708090A0B0C"});
    auto r = pedalctl({"info"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The third part of the hardware version is printed with two digits, so 1.4.2 shows as 1.4.02,
    // while firmware 3.0.17 shows as given.
    EXPECT_EQ(r.out, "hardware: 1.4.02\nfirmware: 3.0.17\nuid: 0102030405060708090A0B0C\nmode: normal\n");
}

TEST_F(PedalctlTest, InfoInUpdateMode)
{
    startSimulator({"--mode", "update"});
    auto r = pedalctl({"info"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("mode: update\n"), std::string::npos) << r.out;
}

TEST_F(PedalctlTest, NoPedalIsExitCodeTwo)
{
    // Nothing listens at the socket.
    for (const auto& args : std::vector<std::vector<std::string>>{{"info"}, {"read", "config"}}) {
        auto r = pedalctl(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_EQ(r.err, "pedalctl: no pedal connected\n");
    }
    // Once the simulator is running but unplugged, info still exits with 2.
    startSimulator();
    ASSERT_EQ(control("unplug").exitCode, 0);
    EXPECT_EQ(pedalctl({"info"}).exitCode, 2);
}

TEST_F(PedalctlTest, ConfigurationAndTempoMapRoundTrip)
{
    startSimulator();
    auto config = configuration(1500);
    writeBytes(file("config.bin"), config);
    auto w = pedalctl({"write", "config", file("config.bin")});
    ASSERT_EQ(w.exitCode, 0) << w.err;
    auto r = pedalctl({"read", "config", "-o", file("back.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(readBytes(file("back.bin")), config);

    // map[i] = i keeps only the low byte, so the values run from 0 to 255 and repeat.
    std::vector<std::uint8_t> map(3000);
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = static_cast<std::uint8_t>(i);
    writeBytes(file("map.bin"), map);
    ASSERT_EQ(pedalctl({"write", "tempo-map", file("map.bin")}).exitCode, 0);
    auto hex = pedalctl({"read", "tempo-map"});
    ASSERT_EQ(hex.exitCode, 0) << hex.err;
    // The tempo-map area reads back as 4096 bytes whatever was written: 8192 hex digits plus the
    // newline.
    ASSERT_EQ(hex.out.size(), 4096u * 2 + 1);
    EXPECT_EQ(hex.out.substr(0, 8), "00010203");
    // Hex offset 6000 is byte 3000, the first byte past the written map.
    EXPECT_EQ(hex.out.substr(3000 * 2, 8), "FFFFFFFF") << "padded with 0xFF";

    auto status = control("status");
    EXPECT_NE(status.out.find("area-writes=6 rejected=0"), std::string::npos) << status.out;
}

TEST_F(PedalctlTest, BadInputIsRefusedBeforeAnyDeviceWork)
{
    startSimulator();
    // 2040 bytes is one more than the 2039 a configuration may hold.
    writeBytes(file("big.bin"), std::vector<std::uint8_t>(2040, 1));
    auto r = pedalctl({"write", "config", file("big.bin")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("at most 2039 fit"), std::string::npos) << r.err;
    EXPECT_EQ(pedalctl({"write", "config", file("missing.bin")}).exitCode, 1);
    EXPECT_EQ(pedalctl({"read", "everything"}).exitCode, 1);
    // frames=0 shows that none of the three refused commands sent anything to the pedal.
    EXPECT_NE(control("status").out.find("frames=0"), std::string::npos);
}

TEST_F(PedalctlTest, UnplugDuringAreaWriteFailsCleanlyAndNextCommandWorks)
{
    // The fault makes the pedal vanish partway through the area write. plug then brings it back,
    // and the same write must then succeed in full and read back unchanged.
    startSimulator({"--fault", "vanish-after-blocks=30"});
    auto config = configuration(2000);
    writeBytes(file("config.bin"), config);
    auto failed = pedalctl({"write", "config", file("config.bin")});
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_EQ(failed.err, "pedalctl: writing the configuration failed\n");

    ASSERT_EQ(control("plug").exitCode, 0);
    auto again = pedalctl({"write", "config", file("config.bin")});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    auto back = pedalctl({"read", "config", "-o", file("back.bin")});
    EXPECT_EQ(back.exitCode, 0) << back.err;
    EXPECT_EQ(readBytes(file("back.bin")), config);
}

TEST_F(PedalctlTest, ReadsUserSettingsFromPreloadedArea)
{
    // Bank 0: generation 1 and one record holding "hello" (checksum
    // computed independently here: CRC-32/MPEG-2 over the record's words).
    std::vector<std::uint8_t> bank(1024, 0xFF);
    // The bank is 0xFF outside what is set here. Bytes 0 to 3 hold generation 1, low byte first.
    bank[0] = 1;
    bank[1] = bank[2] = bank[3] = 0;
    std::vector<std::uint8_t> record = {0xCD, 0x2E, 5, 0, 'h', 'e', 'l', 'l', 'o'};
    // The record starts at byte 8, after the checksum in bytes 4 to 7.
    std::copy(record.begin(), record.end(), bank.begin() + 8);
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t w = 0; w < (5 + 4) / 4; ++w)
        for (int b = 3; b >= 0; --b) {
            // Each four-byte word is fed from its byte 3 down to byte 0, most significant bit
            // first, with polynomial 0x04C11DB7, start value 0xFFFFFFFF and no final inversion.
            crc ^= std::uint32_t(bank[8 + 4 * w + static_cast<std::size_t>(b)]) << 24;
            for (int k = 0; k < 8; ++k)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    // The checksum is stored low byte first in bytes 4 to 7.
    for (int i = 0; i < 4; ++i)
        bank[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    writeBytes(file("bank0.bin"), bank);
    // The bank is loaded as area 2 when the simulator starts, so pedalctl reads it without any
    // write beforehand.
    startSimulator({"--area", "2=" + file("bank0.bin")});
    auto r = pedalctl({"read", "settings"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The payload "hello" comes back as the hex of its ASCII bytes.
    EXPECT_EQ(r.out, "68656C6C6F\n");
}
