/*
 * Tests how pedal frames are built, checked and read. A frame carries a 0xFF marker, a payload
 * length, the payload, zero padding and a last byte that makes all the frame's bytes add up to
 * zero modulo 256. Command payloads start with an 11-byte header (two little-endian 16-bit ids, a
 * kind, a length, a command code and a sequence). Data is split into blocks of at most 48 bytes,
 * and replies are decoded from fixed payload positions. A frame also round-trips through a HID
 * report that carries a report ID in front.
 */
#include "device/PedalFrame.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace device;

TEST(PedalFrame, FramesAddUpToZeroAndCarryTheCommandHeader)
{
    const std::uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    // The header that follows is 0x2368 and 0x8002 little-endian, kind 0x02, data length 3,
    // command 0x01, sequence 0x3FFF little-endian and two zero bytes.
    auto p = buildDataBlock(0x2368, 0x8002, 0x3FFF, data);
    // 11 header bytes plus 3 data bytes give 14.
    ASSERT_EQ(p.length, 14u);
    const std::uint8_t header[11] = {0x68, 0x23, 0x02, 0x80, 0x02, 3, 0x01, 0xFF, 0x3F, 0, 0};
    EXPECT_TRUE(std::equal(header, header + 11, p.bytes.begin()));
    Frame f;
    ASSERT_TRUE(encodeFrame(p.view(), f));
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 14);
    // The payload starts at frame byte 2, so its 14th byte, the last data byte 0xCC, is at 15.
    EXPECT_EQ(f[2 + 13], 0xCC);
    EXPECT_EQ(f[2 + 14], 0) << "bytes past the payload are zero";
    EXPECT_EQ(std::accumulate(f.begin(), f.end(), 0u) % 256, 0u);
    EXPECT_TRUE(frameIsValid(f));

    auto damaged = f;
    damaged[20] ^= 1;
    EXPECT_FALSE(frameIsValid(damaged));
    auto unmarked = f;
    unmarked[0] = 0xFE;
    // The marker drops by 1 and the last byte rises by 1, so only the marker check can reject this
    // frame.
    unmarked[63] = static_cast<std::uint8_t>(unmarked[63] + 1); // sum still zero
    EXPECT_FALSE(frameIsValid(unmarked));

    std::vector<std::uint8_t> tooLong(62, 1);
    Frame untouched = f;
    EXPECT_FALSE(encodeFrame(tooLong, untouched)) << "more than 61 payload bytes do not fit";
    EXPECT_EQ(untouched, f);
}

TEST(PedalFrame, CommandsCarryTheirKindAndArguments)
{
    const std::uint8_t args[4] = {0x05, 0x00, 0x01, 0x00};
    // The expected bytes show the vendor id 0x2368, product 3, kind 0x02, command 0x17 and
    // sequence 0, followed by the four argument bytes at offset 11.
    auto read = buildCommand({kVendorId, 0x0003, kCommandKind, 0, HID_CMD_READ_AREA, 0}, args);
    const std::uint8_t expected[15] = {0x68, 0x23, 0x03, 0x00, 0x02, 0, 0x17, 0, 0, 0, 0, 0x05, 0x00, 0x01, 0x00};
    ASSERT_EQ(read.length, 15u);
    EXPECT_TRUE(std::equal(expected, expected + 15, read.bytes.begin()));

    // With no arguments only the 11-byte header remains, and byte 4 carries the next-block kind
    // 0x03.
    auto next = buildCommand({kVendorId, 0x0003, kNextBlockKind, 0, HID_CMD_NEXT_BLOCK, 0});
    EXPECT_EQ(next.length, 11u);
    EXPECT_EQ(next.bytes[4], 0x03);
}

// Over 48 bytes remaining gives a full 48-byte block with the given sequence. 48 or fewer gives
// all of the rest with sequence 0x3FFF, marking the last block. For example, 49 remaining gives 48
// now and leaves 1 for the last block.
TEST(PedalFrame, BlocksCarryFortyEightBytesAndTheRestIsTheLast)
{
    struct Case {
        std::size_t remaining;
        std::size_t length;
        std::uint16_t sequence;
    } cases[] = {
        {1024, 48, 7}, {49, 48, 7}, {48, 48, 0x3FFF}, {47, 47, 0x3FFF}, {16, 16, 0x3FFF}, {1, 1, 0x3FFF},
    };
    for (const auto& c : cases) {
        auto block = nextBlock(c.remaining, 7);
        EXPECT_EQ(block.length, c.length) << c.remaining;
        EXPECT_EQ(block.sequence, c.sequence) << c.remaining;
    }
}

TEST(PedalFrame, RepliesAreReadFromTheirPayloadPositions)
{
    // Payload byte 5 is the block length, bytes 7–8 the sequence, and bytes 11 onward the block
    // data; the same bytes 11–13 and 15–17 also hold the two versions.
    std::vector<std::uint8_t> payload(23, 0);
    payload[5] = 3;
    payload[7] = 0xFF;
    payload[8] = 0x3F;
    payload[11] = 0x02; // hardware 1.4.02: patch, minor, major, unused
    payload[12] = 0x04;
    payload[13] = 0x01;
    payload[15] = 0x11; // firmware 3.0.17
    payload[16] = 0x00;
    payload[17] = 0x03;
    Frame f;
    ASSERT_TRUE(encodeFrame(payload, f));
    auto versions = decodeVersions(f);
    EXPECT_EQ(versions.hardware, (DeviceVersion{1, 4, 2}));
    EXPECT_EQ(versions.firmware, (DeviceVersion{3, 0, 17}));
    auto block = decodeDataBlock(f);
    EXPECT_EQ(block.length, 3u);
    EXPECT_EQ(block.sequence, 0x3FFF);
    EXPECT_EQ(block.data[0], 0x02);

    platform::HidReport report{};
    frameToReport(f, report);
    // The report carries the report ID 0 in front of the frame, and frameFromReport strips it
    // again.
    EXPECT_EQ(report[0], 0x00) << "report ID";
    Frame back{};
    frameFromReport(report, back);
    EXPECT_EQ(back, f);
}
