#include "sim/pedal/PedalDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// These tests drive the simulated device with hand-built frames, so that
// the device side is checked without the host's encoder.
namespace {

using Report = std::array<std::uint8_t, sim::kReportSize>;

Report frame(std::vector<std::uint8_t> payload)
{
    Report r{};
    r[1] = 0xFF;
    r[2] = static_cast<std::uint8_t>(payload.size());
    std::memcpy(&r[3], payload.data(), payload.size());
    unsigned sum = 0;
    for (int i = 1; i < 64; ++i)
        sum += r[static_cast<std::size_t>(i)];
    r[64] = static_cast<std::uint8_t>(256 - sum % 256);
    return r;
}

std::vector<std::uint8_t> command(std::uint16_t product, std::uint8_t code, std::vector<std::uint8_t> args = {},
                                  std::uint8_t kind = 2, std::uint8_t n = 0, std::uint16_t seq = 0)
{
    std::vector<std::uint8_t> p{0x68, 0x23, static_cast<std::uint8_t>(product), static_cast<std::uint8_t>(product >> 8),
                                kind, n, code, static_cast<std::uint8_t>(seq), static_cast<std::uint8_t>(seq >> 8), 0, 0};
    p.reserve(p.size() + args.size());
    for (auto b : args)
        p.push_back(b);
    return p;
}

struct Device {
    sim::PedalDevice d;
    std::uint32_t now = 1000;
    bool send(const std::vector<std::uint8_t>& payload)
    {
        auto r = frame(payload);
        return d.acceptOutputReport(d.generation(), r.data(), now);
    }
    std::optional<Report> take()
    {
        Report r;
        if (!d.takeReply(d.generation(), now, r.data()))
            return std::nullopt;
        return r;
    }
};

} // namespace

TEST(PedalDevice, AnswersVersionsAndIdentifier)
{
    Device dev;
    ASSERT_TRUE(dev.send(command(3, 0x15)));
    auto r = dev.take();
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)[1], 0xFF);
    EXPECT_EQ((*r)[3 + 11], 3) << "hardware patch";
    EXPECT_EQ((*r)[3 + 12], 2);
    EXPECT_EQ((*r)[3 + 13], 1);
    EXPECT_EQ((*r)[3 + 15], 5) << "firmware patch";
    EXPECT_FALSE(dev.take()) << "each reply is handed out once";
}

TEST(PedalDevice, IgnoresDamagedAndForeignFrames)
{
    Device dev;
    auto bad = frame(command(3, 0x15));
    bad[64] ^= 1;
    dev.d.acceptOutputReport(dev.d.generation(), bad.data(), dev.now);
    dev.send(command(0x8002, 0x15)); // wrong product identifier
    EXPECT_FALSE(dev.take());
    EXPECT_EQ(dev.d.stats().badFrames, 1u);
    EXPECT_EQ(dev.d.stats().foreignFrames, 1u);
}

TEST(PedalDevice, RejectsAreaWriteWithWrongChecksum)
{
    Device dev;
    dev.send(command(3, 0x18, {1, 0, 1, 0, 0xDE, 0xAD, 0xBE, 0xEF}));
    std::vector<std::uint8_t> data(48, 0x11);
    for (std::uint16_t i = 0; i < 21; ++i)
        dev.send(command(3, 0x01, data, 2, 48, i));
    dev.send(command(3, 0x01, std::vector<std::uint8_t>(16, 0x11), 2, 16, 0x3FFF));
    EXPECT_EQ(dev.d.stats().rejectedAreaWrites, 1u);
    EXPECT_EQ(dev.d.area(1)[0], 0xFF) << "the area is unchanged";
}

TEST(PedalDevice, EntersUpdateModeAndComesBackOnSwitch)
{
    Device dev;
    int changes = 0;
    dev.d.onChange = [&] { ++changes; };
    std::uint32_t before = dev.d.generation();
    dev.send(command(3, 0x80));
    EXPECT_EQ(dev.d.productId(), 0x8002);
    EXPECT_EQ(dev.d.identity(), "vid_2368&pid_8002");
    EXPECT_NE(dev.d.generation(), before) << "old handles die on re-enumeration";
    EXPECT_EQ(changes, 1);
    Report r = frame(command(3, 0x15));
    EXPECT_FALSE(dev.d.acceptOutputReport(before, r.data(), dev.now));
    dev.send(command(0x8002, 0x80));
    EXPECT_EQ(dev.d.productId(), 0x0003);
}

TEST(PedalDevice, LateRepliesWaitTheirTime)
{
    Device dev;
    dev.d.addFault({sim::PedalFault::Kind::Late, 300});
    dev.send(command(3, 0x19));
    EXPECT_FALSE(dev.take());
    dev.now += 300;
    EXPECT_TRUE(dev.take());
}

TEST(PedalDevice, ParsesFaultsAndVersions)
{
    EXPECT_TRUE(sim::parsePedalFault("drop-reply=2"));
    EXPECT_EQ(sim::parsePedalFault("silent")->kind, sim::PedalFault::Kind::Silent);
    EXPECT_EQ(sim::parsePedalFault("no-page-ack=3")->n, 3u);
    EXPECT_FALSE(sim::parsePedalFault("bogus"));
    EXPECT_FALSE(sim::parsePedalFault("late=x"));
    EXPECT_TRUE(sim::parsePedalVersion("1.2.3"));
    EXPECT_FALSE(sim::parsePedalVersion("1.2"));
    EXPECT_FALSE(sim::parsePedalVersion("1.2.300"));
}
