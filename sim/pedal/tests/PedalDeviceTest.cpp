/*
 * Unit tests for PedalDevice in normal and bootloader mode. They drive the device directly,
 * without sockets or SharedPedal. frame and command build raw output reports, Device pairs a
 * device with a clock that tests move by hand, and sendPage replays the updater's page protocol.
 * The bootloader cases compute checksums with their own bitwise CRC and check acknowledgements,
 * the flash image that results, the product after a mode switch and the firmware version.
 */
#include "sim/pedal/PedalDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// These tests drive the simulated device with hand-built frames, so that
// the device side is checked without the host's encoder.
namespace {

using Report = std::array<std::uint8_t, sim::kReportSize>;

// Byte 1 is 0xFF, byte 2 is the payload length and the payload starts at byte 3. Byte 64 makes
// bytes 1 to 64 sum to 0 modulo 256. Example: if bytes 1 to 63 leave a remainder of 0x34, r[64] is
// 0xCC. When the remainder is 0, the value 256 narrows to 0.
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

// Builds an 11-byte header: two fixed bytes, the product little-endian, the kind, the block length
// n, the command code, the sequence little-endian and two zero bytes, followed by args. The device
// reads n at payload[5], the command at payload[6], the sequence at payload[7] and the data from
// payload[11].
std::vector<std::uint8_t> command(std::uint16_t product, std::uint8_t code, std::vector<std::uint8_t> args = {},
                                  std::uint8_t kind = 2, std::uint8_t n = 0, std::uint16_t seq = 0)
{
    std::vector<std::uint8_t> p{
        0x68, 0x23, static_cast<std::uint8_t>(product), static_cast<std::uint8_t>(product >> 8), kind,
        n,    code, static_cast<std::uint8_t>(seq),     static_cast<std::uint8_t>(seq >> 8),     0,
        0};
    p.reserve(p.size() + args.size());
    for (auto b : args)
        p.push_back(b);
    return p;
}

// The clock starts at 1000 and moves only when a test changes now. send and take always use the
// current generation.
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
    // Byte 3 + k of a reply report is payload byte k. The bytes checked are the default hardware
    // and firmware versions.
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

// One flipped checksum bit counts as a bad frame. A frame addressed to 0x8002 while the device is
// in normal mode counts as foreign. Neither gets a reply.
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

// Area 1 is announced with a checksum that does not match, then sent as 21 blocks of 48 bytes and
// a 16-byte last block marked 0x3FFF, 1024 bytes in all. The write is rejected once at the end and
// the area keeps its 0xFF.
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

// Command 0x80 re-enumerates the device under 0x8002 with a new generation, fires onChange once
// and refuses frames sent on the old generation. The same command sent to 0x8002, with firmware
// present and nothing received, goes back to 0x0003.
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
    // A Late fault of 300 holds the reply until the clock has moved 300 ms past the send.
    dev.d.addFault({sim::PedalFault::Kind::Late, 300});
    dev.send(command(3, 0x19));
    EXPECT_FALSE(dev.take());
    dev.now += 300;
    EXPECT_TRUE(dev.take());
}

// Page faults default to n = 0. A version needs three parts, each fitting in a byte, so 300 fails.
TEST(PedalDevice, ParsesFaultsAndVersions)
{
    EXPECT_TRUE(sim::parsePedalFault("drop-reply=2"));
    EXPECT_EQ(sim::parsePedalFault("silent")->kind, sim::PedalFault::Kind::Silent);
    EXPECT_EQ(sim::parsePedalFault("no-page-ack=3")->n, 3u);
    EXPECT_EQ(sim::parsePedalFault("refuse-page")->n, 0u) << "page faults count from page 0";
    EXPECT_FALSE(sim::parsePedalFault("bogus"));
    EXPECT_FALSE(sim::parsePedalFault("late=x"));
    EXPECT_TRUE(sim::parsePedalVersion("1.2.3"));
    EXPECT_FALSE(sim::parsePedalVersion("1.2"));
    EXPECT_FALSE(sim::parsePedalVersion("1.2.300"));
}

namespace {

// A third, bit-by-bit page checksum, so that neither side's code checks
// itself: CRC-32/MPEG-2 over little-endian words, high byte first.
std::uint32_t referenceCrc(const std::vector<std::uint8_t>& bytes)
{
    // Bytes after the last whole word are skipped, as in the device routine, so a 300-byte page is
    // checksummed as 75 words.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t w = 0; w + 4 <= bytes.size(); w += 4)
        for (int b = 3; b >= 0; --b)
            for (int bit = 7; bit >= 0; --bit) {
                bool in = (bytes[w + static_cast<std::size_t>(b)] >> bit) & 1;
                bool top = crc >> 31;
                crc <<= 1;
                if (in != top)
                    crc ^= 0x04C11DB7u;
            }
    return crc;
}

// Sends one firmware page as the updater does; returns the device's answer
// kind (0x03 acknowledged), or 0 when none came.
int sendPage(Device& dev, std::uint16_t index, std::uint16_t last, const std::vector<std::uint8_t>& data,
             std::uint32_t checksum)
{
    // The page start arguments are the index, the last page index and the checksum, all
    // little-endian, which land at payload 11, 13 and 15.
    std::vector<std::uint8_t> args{static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                                   static_cast<std::uint8_t>(last), static_cast<std::uint8_t>(last >> 8)};
    for (int i = 0; i < 4; ++i)
        args.push_back(static_cast<std::uint8_t>(checksum >> (8 * i)));
    dev.send(command(0x8002, 0x03, args));
    std::size_t left = data.size();
    // Data goes in 48-byte blocks numbered from 0, and the block that empties the data carries
    // 0x3FFF. Example: 300 bytes go as blocks 0 to 5 of 48 bytes, then a 12-byte block marked
    // 0x3FFF.
    for (std::uint16_t seq = 0; left > 0; ++seq) {
        std::size_t n = left > 48 ? 48 : left;
        std::vector<std::uint8_t> block(data.end() - static_cast<std::ptrdiff_t>(left),
                                        data.end() - static_cast<std::ptrdiff_t>(left - n));
        dev.send(command(0x8002, 0x01, block, 2, static_cast<std::uint8_t>(n), left <= 48 ? 0x3FFF : seq));
        left -= n;
    }
    auto r = dev.take();
    // Only one reply is taken, after the last block. Its payload[4] is the kind: 0x03 acknowledges
    // and 0x02 refuses.
    return r ? (*r)[3 + 4] : 0;
}

// A firmware major of 255 means no firmware for the switch, because handleSwitchMode tests major
// == 255.
sim::PedalOptions bootloader(sim::PedalVersion firmware = {2, 1, 5})
{
    sim::PedalOptions o;
    o.updateMode = true;
    o.firmware = firmware;
    return o;
}

// The fill is seed + 13·i modulo 256, so it is not constant and pages with different seeds differ.
std::vector<std::uint8_t> bytes(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 13);
    return v;
}

} // namespace

TEST(PedalBootloader, ShortLastPageIsCheckedPaddedWithErasedFlash)
{
    auto tail = bytes(300, 7);
    auto padded = tail;
    padded.resize(1024, 0xFF);
    auto cut = tail; // the 75 whole words alone
    {
        Device dev{sim::PedalDevice(bootloader())};
        // The device pads a short page to 1024 bytes with 0xFF before checking it, so a checksum
        // over the unpadded tail is refused. The padded checksum is accepted as page 1, and the
        // flash then holds only the 1324 bytes that were sent.
        EXPECT_EQ(sendPage(dev, 0, 0, tail, referenceCrc(cut)), 0x02) << "refused";
        EXPECT_EQ(dev.d.stats().pagesRejected, 1u);
    }
    Device dev{sim::PedalDevice(bootloader())};
    auto page0 = bytes(1024, 1);
    EXPECT_EQ(sendPage(dev, 0, 0, page0, referenceCrc(page0)), 0x03);
    EXPECT_EQ(sendPage(dev, 1, 0, tail, referenceCrc(padded)), 0x03);
    dev.send(command(0x8002, 0x80));
    auto expected = page0;
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(dev.d.flashImage(), expected) << "the image ends where the data ends";
    EXPECT_EQ(dev.d.productId(), 0x0003);
}

TEST(PedalBootloader, TheLastPageIndexBoundsTheImage)
{
    // These cases exercise pageFitsTheImage: a short page is allowed only as the announced last
    // page or directly after it, and a whole page past the last one is refused.
    struct Page {
        std::uint16_t index, last;
        std::size_t length;
        int answer; // 0x03 acknowledged, 0x02 refused
    };
    struct Case {
        const char* name;
        std::vector<Page> pages;
        bool written; // the switch starts the pages sent as the new firmware
    } cases[] = {
        {"shorter than a page, announced as the last page", {{0, 0, 500, 0x03}}, true},
        {"shorter than a page, announced before a last page that never comes", {{0, 0xFFFF, 500, 0x02}}, false},
        {"short page before the last one", {{0, 1, 500, 0x02}}, false},
        {"short tail after the last whole page", {{0, 0, 1024, 0x03}, {1, 0, 300, 0x03}}, true},
        {"whole page past the last one", {{0, 0, 1024, 0x03}, {1, 0, 1024, 0x02}}, false},
        {"page past the tail", {{0, 0, 1024, 0x03}, {1, 0, 300, 0x03}, {2, 0, 300, 0x02}}, false},
    };
    for (const auto& c : cases) {
        // Firmware 255.255.255 means the switch keeps 0x8002 and an empty flash unless the image
        // is complete.
        Device dev{sim::PedalDevice(bootloader({255, 255, 255}))};
        std::vector<std::uint8_t> image;
        for (const auto& p : c.pages) {
            auto data = bytes(p.length, static_cast<std::uint8_t>(p.index + 1));
            auto padded = data;
            padded.resize(1024, 0xFF);
            EXPECT_EQ(sendPage(dev, p.index, p.last, data, referenceCrc(padded)), p.answer) << c.name;
            // image collects every page sent, refused ones included. It is compared only in the
            // written cases, where every page was acknowledged.
            image.insert(image.end(), data.begin(), data.end());
        }
        dev.send(command(0x8002, 0x80));
        EXPECT_EQ(dev.d.productId(), c.written ? 0x0003 : 0x8002) << c.name;
        EXPECT_EQ(dev.d.flashImage(), c.written ? image : std::vector<std::uint8_t>{}) << c.name;
    }
}

TEST(PedalBootloader, StartsOnlyAFirmwareItHas)
{
    struct Case {
        const char* name;
        sim::PedalVersion firmware;
        int pagesSent; // of an image of two pages
        std::uint16_t productAfterSwitch;
    } cases[] = {
        {"complete image", {2, 1, 5}, 2, 0x0003},
        {"image cut after its first page", {2, 1, 5}, 1, 0x8002},
        {"nothing sent, firmware present", {2, 1, 5}, 0, 0x0003},
        {"nothing sent, no firmware", {255, 255, 255}, 0, 0x8002},
    };
    for (const auto& c : cases) {
        Device dev{sim::PedalDevice(bootloader(c.firmware))};
        for (std::uint16_t p = 0; p < c.pagesSent; ++p) {
            auto page = bytes(1024, static_cast<std::uint8_t>(p));
            // A two-page image announces last index 1. With only page 0 sent the image stays
            // incomplete, so the switch leaves the device in its bootloader.
            ASSERT_EQ(sendPage(dev, p, 1, page, referenceCrc(page)), 0x03) << c.name;
        }
        dev.send(command(0x8002, 0x80));
        EXPECT_EQ(dev.d.productId(), c.productAfterSwitch) << c.name;
        // When nothing is sent, the flash stays empty even if the switch starts the firmware that
        // is already present.
        EXPECT_EQ(dev.d.flashImage().size(), c.productAfterSwitch == 0x0003 ? c.pagesSent * 1024u : 0u) << c.name;
    }
}

TEST(PedalBootloader, AStartedImageBringsTheVersionStampedInIt)
{
    for (bool stamped : {true, false}) {
        Device dev{sim::PedalDevice(bootloader({1, 0, 0}))};
        auto page = bytes(1024, 3);
        // A page that begins with the four-byte stamp sets the version from its next three bytes.
        // An unstamped page leaves the bootloader's 1.0.0 in place.
        if (stamped)
            page = {'Q', 'Z', 'F', 'V', 2, 4, 6};
        // The seven-byte stamped page is a short last page, so its checksum is taken over the page
        // padded to 1024 bytes.
        ASSERT_EQ(sendPage(dev, 0, 0, page, referenceCrc([&] {
                               auto padded = page;
                               padded.resize(1024, 0xFF);
                               return padded;
                           }())),
                  0x03);
        dev.send(command(0x8002, 0x80));
        ASSERT_EQ(dev.d.productId(), 0x0003);
        const auto version = dev.d.firmware();
        EXPECT_EQ(version.major, stamped ? 2 : 1);
        EXPECT_EQ(version.minor, stamped ? 4 : 0);
        EXPECT_EQ(version.patch, stamped ? 6 : 0);
    }
}

TEST(PedalBootloader, AnswersTheDeviceLinksIdentityCommands)
{
    // In update mode the pedal still tells its versions and identifier to
    // the device link, which then asks blank firmware to enter update mode.
    Device dev{sim::PedalDevice(bootloader({255, 255, 255}))};
    ASSERT_TRUE(dev.send(command(0x8002, 0x15)));
    auto versions = dev.take();
    ASSERT_TRUE(versions);
    // Bytes 2 and 3 are the product little-endian. Even with no firmware, the bootloader answers
    // 0x15 and 0x19.
    EXPECT_EQ((*versions)[3 + 2], 0x02) << "answers as product 0x8002";
    EXPECT_EQ((*versions)[3 + 3], 0x80);
    EXPECT_EQ((*versions)[3 + 17], 255) << "firmware major";
    ASSERT_TRUE(dev.send(command(0x8002, 0x19)));
    auto uid = dev.take();
    ASSERT_TRUE(uid);
    EXPECT_EQ((*uid)[3 + 11], 0x51);
    dev.send(command(0x8002, 0x80));
    EXPECT_EQ(dev.d.productId(), 0x8002) << "nothing to start: stays in its bootloader";
}
