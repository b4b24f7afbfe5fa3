#pragma once
// The pedal's HID frames and command payloads, built and read the same way
// by both programs that talk to it: Tunedeck's device link and Flashwell's
// bootloader transport.
//
// A frame is 64 bytes: marker 0xFF, the payload length, up to 61 payload
// bytes (zero after the payload) and a checksum byte that makes all 64 bytes
// add up to zero. On the wire it travels as a 65-byte report, report ID 0
// first. Every command payload starts with an eleven-byte header: vendor and
// product identifier (little-endian), kind, length byte, command code, a
// 16-bit sequence number and two zero bytes.
#include "device/DeviceVersion.h"
#include "platform/hid/HidBus.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace device {

// The pedal family on USB. Bit 15 of the product identifier marks the
// device in firmware-update mode (its bootloader).
constexpr std::uint16_t kVendorId = 0x2368;
constexpr std::uint16_t kNormalProductId = 0x0003;
constexpr std::uint16_t kUpdateModeProductId = 0x8002;
constexpr std::uint16_t kUpdateModeBit = 0x8000;

constexpr std::size_t kFrameSize = 64;
constexpr std::uint8_t kFrameMarker = 0xFF;
constexpr std::size_t kMaxPayload = 61;
constexpr std::size_t kCommandHeaderSize = 11;
// Data bytes in one HID_CMD_DATA_BLOCK; the last block of an area or page is
// marked with the sequence number kLastBlockSequence.
constexpr std::size_t kMaxBlockData = 48;
constexpr std::uint16_t kLastBlockSequence = 0x3FFF;

// The kind byte (payload byte 4): 0x02 for every command but the next-block
// request, which carries 0x03; the bootloader acknowledges a page with a
// frame of kind 0x03.
constexpr std::uint8_t kCommandKind = 0x02;
constexpr std::uint8_t kNextBlockKind = 0x03;
constexpr std::uint8_t kPageAcknowledgeKind = 0x03;

// Command codes (payload byte 6). 0x80 asks the running firmware to enter
// update mode and the bootloader to switch back to normal mode.
constexpr std::uint8_t HID_CMD_DATA_BLOCK = 0x01;
constexpr std::uint8_t BOOT_CMD_PAGE_START = 0x03;
constexpr std::uint8_t HID_CMD_NEXT_BLOCK = 0x04;
constexpr std::uint8_t HID_CMD_READ_VERSIONS = 0x15;
constexpr std::uint8_t HID_CMD_READ_AREA = 0x17;
constexpr std::uint8_t HID_CMD_WRITE_AREA = 0x18;
constexpr std::uint8_t HID_CMD_READ_UNIQUE_ID = 0x19;
constexpr std::uint8_t HID_CMD_ENTER_UPDATE_MODE = 0x80;
constexpr std::uint8_t BOOT_CMD_SWITCH_MODE = 0x80;

using Frame = std::array<std::uint8_t, kFrameSize>;

// The two's complement of the 8-bit sum of bytes 0-62.
std::uint8_t frameChecksum(const Frame& frame);

// Frames the payload into `frame`; false (frame untouched) when the payload
// is longer than 61 bytes.
bool encodeFrame(std::span<const std::uint8_t> payload, Frame& frame);

// Marker 0xFF and a checksum byte that makes the 64 bytes add up to zero.
bool frameIsValid(const Frame& frame);

// The report that carries a frame (report ID 0, then the 64 bytes), and the
// frame inside a report.
void frameToReport(const Frame& frame, platform::HidReport& report);
void frameFromReport(const platform::HidReport& report, Frame& frame);

// Writes the frame as one output report (see platform::HidDevice).
platform::HidWriteResult writeFrame(platform::HidDevice& device, const Frame& frame, int timeoutMs);

// Payload bytes of a frame, counted from the payload's first byte (frame
// byte 2), as the command header counts them.
inline std::uint8_t payloadByte(const Frame& frame, std::size_t at)
{
    return frame[2 + at];
}
std::uint16_t payloadLe16(const Frame& frame, std::size_t at);
std::uint32_t payloadLe32(const Frame& frame, std::size_t at);

struct CommandHeader {
    std::uint16_t vendorId = kVendorId;
    std::uint16_t productId = 0;
    std::uint8_t kind = kCommandKind;
    std::uint8_t lengthByte = 0;
    std::uint8_t command = 0;
    std::uint16_t sequence = 0;
};

// A command payload: the header, then arguments or block data.
struct CommandPayload {
    std::array<std::uint8_t, kMaxPayload> bytes{};
    std::size_t length = kCommandHeaderSize;

    std::span<const std::uint8_t> view() const { return {bytes.data(), length}; }
};

// The header followed by `args`. At most 50 argument bytes fit after the
// header; the commands carry at most 48.
CommandPayload buildCommand(const CommandHeader& header, std::span<const std::uint8_t> args = {});

// HID_CMD_DATA_BLOCK with 1 to 48 data bytes: the length byte is the data
// length, the sequence number the block's.
CommandPayload buildDataBlock(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t sequence,
                              std::span<const std::uint8_t> data);

// How data leaves in blocks: the next block carries 48 bytes while more than
// 48 remain, and otherwise all the rest, marked as the last block.
struct NextBlock {
    std::size_t length;
    std::uint16_t sequence;
};
NextBlock nextBlock(std::size_t remaining, std::uint16_t sequence);

// The versions reply: hardware version word at payload bytes 11-14,
// firmware version word at 15-18.
struct VersionsReply {
    DeviceVersion hardware, firmware;
};
VersionsReply decodeVersions(const Frame& reply);

// A data frame of an area read: the length byte, the sequence number and the
// data from payload byte 11. The length is as sent; the reader judges it.
struct DataBlockView {
    std::size_t length;
    std::uint16_t sequence;
    const std::uint8_t* data;
};
DataBlockView decodeDataBlock(const Frame& frame);

} // namespace device
