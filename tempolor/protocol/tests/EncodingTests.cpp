/*
 * Checks the byte encodings used in the SysEx messages against fixed tables. It also checks the
 * page CRC against fixed check values and against the simulated device's own CRC. Each table case
 * is encoded and then decoded again, so the encoder and decoder are tested as a pair.
 */
#include "base/Crc32.h"
#include "sim/metronome/MetronomeDevice.h"
#include "tempolor/protocol/SysEx.h"

#include <gtest/gtest.h>
#include <random>

using namespace tempolor;
using namespace tempolor::protocol;

using Bytes = std::vector<uint8_t>;

TEST(SysExEncoding, FourteenBitPairTable)
{
    // Each value is split into its high and low 7 bits: 1000 = 7 × 128 + 104 gives 07 68. Anything
    // above 16383 saturates to 7F 7F, so only values up to 16383 come back unchanged, as the min
    // in the check expects.
    const std::pair<unsigned, Bytes> cases[] = {
        {0, {0x00, 0x00}},     {127, {0x00, 0x7F}},   {128, {0x01, 0x00}},   {1000, {0x07, 0x68}},
        {16383, {0x7F, 0x7F}}, {16384, {0x7F, 0x7F}}, {20000, {0x7F, 0x7F}}, {65535, {0x7F, 0x7F}},
    };
    for (const auto& [v, bytes] : cases) {
        uint8_t out[2];
        protocol::put14(out, v);
        EXPECT_EQ(Bytes(out, out + 2), bytes) << v;
        EXPECT_EQ(protocol::get14(out), std::min(v, 16383u));
    }
}

TEST(SysExEncoding, PackedWordTable)
{
    // The first byte gathers the top bit of each of the four bytes, most significant byte as bit 3
    // down to bit 0. The next four bytes keep the low 7 bits: 80 FF 01 80 sets bits 3, 2 and 0,
    // giving 0D, then 00 7F 01 00.
    const std::pair<uint32_t, Bytes> cases[] = {
        {0x80FF0180u, {0x0D, 0x00, 0x7F, 0x01, 0x00}}, {0x00000000u, {0x00, 0x00, 0x00, 0x00, 0x00}},
        {0xFFFFFFFFu, {0x0F, 0x7F, 0x7F, 0x7F, 0x7F}}, {0xC704DD7Bu, {0x0A, 0x47, 0x04, 0x5D, 0x7B}},
        {0x12345678u, {0x00, 0x12, 0x34, 0x56, 0x78}},
    };
    for (const auto& [v, bytes] : cases) {
        uint8_t out[5];
        protocol::putWord(out, v);
        EXPECT_EQ(Bytes(out, out + 5), bytes) << std::hex << v;
        EXPECT_EQ(protocol::getWord(out), v);
    }
}

TEST(SysExEncoding, PackedGroupTable)
{
    struct Case {
        Bytes data, packed;
    };
    // A byte's header bit depends on its place in the group, not on the group's length, so FF
    // alone gives 08 and a third byte of 81 gives 02. In every case here the packed length is one
    // more than the data length.
    const Case cases[] = {
        {{0x80, 0x01, 0xFF, 0x7F}, {0x0A, 0x00, 0x01, 0x7F, 0x7F}},
        {{0xFF}, {0x08, 0x7F}},
        {{0x01, 0x82}, {0x04, 0x01, 0x02}},
        {{0x00, 0x00, 0x81}, {0x02, 0x00, 0x00, 0x01}},
        {{0x7F, 0x7F, 0x7F, 0x7F}, {0x00, 0x7F, 0x7F, 0x7F, 0x7F}},
    };
    for (const auto& c : cases) {
        uint8_t out[5];
        const size_t n = protocol::putGroup(out, c.data.data(), c.data.size());
        EXPECT_EQ(Bytes(out, out + n), c.packed);
        uint8_t back[4];
        const size_t m = protocol::getGroup(back, out, n);
        EXPECT_EQ(Bytes(back, back + m), c.data);
    }
}

TEST(SysExEncoding, PlainCommandAndPageHeader)
{
    const auto cmd = protocol::plainCommand(protocol::CMD_CONNECT);
    EXPECT_EQ(Bytes(cmd.begin(), cmd.end()), (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 0x00, 0x20, 0, 0, 0, 0, 0xF7}));
    // Page 2 and last page 4 go into bytes 12-15 as 14-bit pairs and the CRC into bytes 16-20 as a
    // packed word, making the 22-byte header that FileRig also looks for.
    const auto h = protocol::pageHeader(0x18, 2, 4, 0x80FF0180u);
    EXPECT_EQ(Bytes(h.begin(), h.end()), (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 0x00, 0x18, 0,    0,    0,
                                                0,    0x00, 0x02, 0x00, 0x04, 0x0D, 0x00, 0x7F, 0x01, 0x00, 0xF7}));
}

TEST(TransferCrc, CheckValuesTable)
{
    EXPECT_EQ(base::crc32RightShift(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xFCD74687u);
    EXPECT_EQ(base::crc32RightShift(nullptr, 0), 0xFFFFFFFFu);
    const uint8_t zero[4] = {};
    EXPECT_EQ(protocol::pageCrc(zero, 4), 0xC704DD7Bu);
    EXPECT_EQ(protocol::pageCrc(reinterpret_cast<const uint8_t*>("abcd"), 4), 0xA62F1C36u);
    EXPECT_EQ(protocol::pageCrc(nullptr, 0), 0xFFFFFFFFu);
    // 1-3 trailing bytes are not covered: a page of 1023 bytes covers 1020
    std::vector<uint8_t> page(1023, 0x5A);
    EXPECT_EQ(protocol::pageCrc(page.data(), 1023), protocol::pageCrc(page.data(), 1020));
    page[1022] = 1;
    EXPECT_EQ(protocol::pageCrc(page.data(), 1023), protocol::pageCrc(page.data(), 1020));
    page[1019] = 1;
    EXPECT_NE(protocol::pageCrc(page.data(), 1023), protocol::pageCrc(std::vector<uint8_t>(1020, 0x5A).data(), 1020));
}

TEST(TransferCrc, HostAndSimulatorAgreeOnRandomPages)
{
    // The fixed seed keeps the pages reproducible, and lengths run from 0 to 1024, so empty pages
    // and lengths that are not a multiple of 4 are compared too.
    std::mt19937 rng(7);
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> page(rng() % 1025);
        for (auto& b : page)
            b = static_cast<uint8_t>(rng());
        EXPECT_EQ(protocol::pageCrc(page.data(), page.size()),
                  metronome::MetronomeDevice::pageCrc(page.data(), page.size()));
    }
}
