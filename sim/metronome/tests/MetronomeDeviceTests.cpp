// The simulator's side, checked against bytes written out by hand.
#include "sim/metronome/MetronomeDevice.h"

#include <gtest/gtest.h>

using namespace metronome;
using Bytes = std::vector<uint8_t>;

namespace {
struct Rig {
    std::vector<Bytes> sent;
    MetronomeDevice dev;
    explicit Rig(Options o = {}) : dev(std::move(o), [this](Bytes b) { sent.push_back(std::move(b)); }) {}
    void in(const Bytes& b) { dev.receive(b.data(), b.size()); }
};
Bytes command(uint8_t id)
{
    return {0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 0x00, id, 0, 0, 0, 0, 0xF7};
}
} // namespace

TEST(MetronomeDevice, PageCrcCheckValues)
{
    const uint8_t zero[4] = {0, 0, 0, 0};
    EXPECT_EQ(MetronomeDevice::pageCrc(zero, 4), 0xC704DD7Bu);
    EXPECT_EQ(MetronomeDevice::pageCrc(reinterpret_cast<const uint8_t*>("abcd"), 4), 0xA62F1C36u);
    EXPECT_EQ(MetronomeDevice::pageCrc(reinterpret_cast<const uint8_t*>("abcdxyz"), 7), 0xA62F1C36u);
}

TEST(MetronomeDevice, HandshakeRepliesTable)
{
    Options o;
    o.boot = true;
    ASSERT_TRUE(parseVersion("2.10.07", o.firmware));
    Rig r(o);
    struct Row {
        uint8_t command;
        Bytes reply;
    };
    const std::vector<Row> rows = {
        {0x20, {0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x21, 0, 0, 0, 0, 0xF7}},
        {0x22, {0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x23, 1, 0, 0, 0, 0xF7}},
        {0x15, {0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x16, 0, 0, 0, 0, 2, 1, 0, 0, 7, 0xF7}},
        {0x13, {0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x14, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0xF7}},
    };
    for (const auto& row : rows) {
        r.sent.clear();
        r.in(command(row.command));
        ASSERT_EQ(r.sent.size(), 1u);
        EXPECT_EQ(r.sent[0], row.reply);
    }
    r.sent.clear();
    r.in(command(0x17)); // tempo maps are not asked for in boot mode
    EXPECT_TRUE(r.sent.empty());
    r.in({0xF0, 0x00, 0x40, 0x70, 0x02, 0x02, 0x00, 0x20, 0, 0, 0, 0, 0xF7}); // another device
    EXPECT_TRUE(r.sent.empty());
}

TEST(MetronomeDevice, AcceptsAHandWrittenTempoMapPage)
{
    Rig r;
    // a 6-byte "image" with total length field 6: 'T' 'P' 'L' 2 06 00
    const Bytes header{0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 0x00, 0x18, 0, 0, 0, 0, 0, 0, // page 0
                       0,    0,                                                          // last page 0
                       0,    0,    0,    0,    0,                                        // CRC filled below
                       0xF7};
    Bytes h = header;
    const uint8_t image[6] = {'T', 'P', 'L', 2, 6, 0};
    const uint32_t crc = MetronomeDevice::pageCrc(image, 6);
    h[16] = static_cast<uint8_t>(((crc >> 31) & 1) << 3 | ((crc >> 23) & 1) << 2 | ((crc >> 15) & 1) << 1 |
                                 ((crc >> 7) & 1));
    h[17] = (crc >> 24) & 0x7F;
    h[18] = (crc >> 16) & 0x7F;
    h[19] = (crc >> 8) & 0x7F;
    h[20] = crc & 0x7F;
    r.in(h);
    // one last packet: groups (00 'T' 'P' 'L' 02) (00 06 00)
    r.in({0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 8, 0x19, 0x7F, 0x7F, 0, 0, 0, 'T', 'P', 'L', 2, 0, 6, 0, 0xF7});
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0], (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x04, 0, 0, 0, 0, 0xF7}));
    EXPECT_EQ(r.dev.storedTempoMaps(), Bytes(image, image + 6));

    // the same page with a wrong CRC is refused
    r.sent.clear();
    h[20] ^= 1;
    r.in(h);
    r.in({0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 8, 0x19, 0x7F, 0x7F, 0, 0, 0, 'T', 'P', 'L', 2, 0, 6, 0, 0xF7});
    ASSERT_EQ(r.sent.size(), 1u);
    EXPECT_EQ(r.sent[0], (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x04, 0x00, 0x02, 0, 0, 0, 0, 0xF7}));
}

TEST(MetronomeDevice, SendsItsTempoMapsAsPages)
{
    Options o;
    o.tempoMaps.assign(1500, 0x81);
    Rig r(o);
    r.in(command(0x17));
    // page 0: header + 36 packets of 28 bytes + last packet of 16
    ASSERT_EQ(r.sent.size(), 38u);
    EXPECT_EQ(r.sent[0][7], 0x18);
    EXPECT_EQ(r.sent[0][12], 0);
    EXPECT_EQ(r.sent[0][13], 0);
    EXPECT_EQ(r.sent[0][15], 1); // last page index 1
    EXPECT_EQ(r.sent[1].size(), 48u);
    EXPECT_EQ(r.sent[1][6], 35);
    EXPECT_EQ(r.sent[1][12], 0x0F); // all four top bits
    EXPECT_EQ(r.sent[1][13], 0x01);
    EXPECT_EQ(r.sent[37][8], 0x7F);
    EXPECT_EQ(r.sent[37][9], 0x7F);
    r.sent.clear();
    r.in({0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x02, 0x7F, 0x7F, 0, 0, 0xF7});
    ASSERT_FALSE(r.sent.empty());
    EXPECT_EQ(r.sent[0][13], 1); // page 1
    EXPECT_EQ(r.dev.stats().pagesSent, 2);
}

TEST(MetronomeDevice, FaultsTable)
{
    Fault f{Fault::Silent};
    EXPECT_TRUE(parseFault("nack-page=2", f));
    EXPECT_EQ(f.kind, Fault::NackPage);
    EXPECT_EQ(f.n, 2);
    EXPECT_TRUE(parseFault("silent", f));
    EXPECT_EQ(f.kind, Fault::Silent);
    EXPECT_TRUE(parseFault("damage-packet=5", f));
    EXPECT_TRUE(parseFault("reject-firmware", f));
    EXPECT_TRUE(parseFault("silent-page=1", f));
    EXPECT_FALSE(parseFault("explode", f));
    EXPECT_FALSE(parseFault("nack-page=x", f));
    EXPECT_TRUE(parseFault("stuck-input=3", f));
    EXPECT_EQ(f.kind, Fault::StuckInput);
    EXPECT_EQ(stuckInputAfter({f}), 3);
    EXPECT_TRUE(parseFault("stuck-input", f));
    EXPECT_EQ(stuckInputAfter({f}), 0);
    EXPECT_FALSE(parseFault("stuck-input=-1", f));
    EXPECT_EQ(stuckInputAfter({Fault{Fault::Silent}}), -1);

    Options o;
    o.faults.push_back(Fault{Fault::Silent});
    Rig r(o);
    r.in(command(0x20));
    EXPECT_TRUE(r.sent.empty());
}
