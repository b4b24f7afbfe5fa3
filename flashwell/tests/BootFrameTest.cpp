/*
 * Checks that buildCommand lays a command out as an 11-byte header followed by its data, that
 * encodeFrame wraps it with a 0xFF marker, a length byte and bytes that sum to zero modulo 256,
 * and that frameIsValid needs both the marker and the zero sum.
 */
#include "flashwell/BootFrame.h"
#include "flashwell/UpdaterDevice.h"

#include "base/Crc32.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace flashwell;

TEST(BootFrame, FramesAddUpToZeroAndCarryTheCommandHeader)
{
    std::uint8_t data[3] = {0xAA, 0xBB, 0xCC};
    auto p = buildCommand(0x2368, 0x8002, HID_CMD_DATA_BLOCK, 3, 0x3FFF, data, 3);
    ASSERT_EQ(p.length, 14u);
    // Each 16-bit field is stored low byte first, so 0x2368 becomes 0x68, 0x23 and 0x3FFF becomes
    // 0xFF, 0x3F; 11 header bytes plus 3 data bytes give the length 14.
    const std::uint8_t header[11] = {0x68, 0x23, 0x02, 0x80, 0x02, 3, 0x01, 0xFF, 0x3F, 0, 0};
    EXPECT_TRUE(std::equal(header, header + 11, p.bytes.begin()));
    auto f = encodeFrame(p.bytes.data(), p.length);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 14);
    // The packet starts at index 2, so its 14th byte, the last data byte 0xCC, sits at 2 + 13.
    EXPECT_EQ(f[2 + 13], 0xCC);
    EXPECT_EQ(std::accumulate(f.begin(), f.end(), 0u) % 256, 0u);
    EXPECT_TRUE(frameIsValid(f));
    auto damaged = f;
    damaged[20] ^= 1;
    EXPECT_FALSE(frameIsValid(damaged));
    auto unmarked = f;
    // Changing the marker from 0xFF to 0xFE lowers the sum by one, and the next line raises it
    // again, so only the marker check can reject this frame.
    unmarked[0] = 0xFE;
    unmarked[63] = static_cast<std::uint8_t>(unmarked[63] + 1); // sum still zero
    EXPECT_FALSE(frameIsValid(unmarked));
}

TEST(PageChecksum, ShortLastPageIsCheckedAsPaddedWithErasedFlash)
{
    std::vector<std::uint8_t> page(1024, 0xFF);
    for (std::size_t i = 0; i < 300; ++i)
        page[i] = static_cast<std::uint8_t>(i * 7);
    // Only the 300 bytes are handed over: a read past them would be caught
    // by the sanitizer build.
    std::vector<std::uint8_t> tail(page.begin(), page.begin() + 300);
    // Both calls must match the checksum of the 0xFF-padded buffer, so a 300-byte tail is checked
    // as if erased flash followed it.
    EXPECT_EQ(pageChecksum(tail.data(), tail.size()), base::areaChecksum(page.data(), 256));
    EXPECT_EQ(pageChecksum(page.data(), 1024), base::areaChecksum(page.data(), 256));
}
