/*
 * Encodes and decodes the pedal's 64-byte frames and the command payloads inside them. A payload
 * from buildCommand or buildDataBlock is framed by encodeFrame and written with report ID 0
 * prefixed; on the way back frameFromReport and frameIsValid unpack a report and check marker and
 * checksum before decodeVersions or decodeDataBlock read payload fields, counted from frame byte
 * 2.
 */
#include "device/PedalFrame.h"

#include "base/ByteOrder.h"

#include <algorithm>
#include <cstring>

namespace device {
namespace {

std::uint8_t sumOfFirst63(const Frame& frame)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kFrameSize - 1; ++i)
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    return sum;
}

} // namespace

std::uint8_t frameChecksum(const Frame& frame)
{
    // Example: bytes 0-62 summing to 0x37 give 0xC9, and 0x37 + 0xC9 = 0x100, which is zero in
    // eight bits.
    return static_cast<std::uint8_t>(0u - sumOfFirst63(frame));
}

bool encodeFrame(std::span<const std::uint8_t> payload, Frame& frame)
{
    if (payload.size() > kMaxPayload)
        return false;
    frame.fill(0);
    frame[0] = kFrameMarker;
    frame[1] = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), frame.begin() + 2);
    // Every byte from 0 to 62 must be set before this, as the checksum covers them all.
    frame[kFrameSize - 1] = frameChecksum(frame);
    return true;
}

bool frameIsValid(const Frame& frame)
{
    return frame[0] == kFrameMarker && frame[kFrameSize - 1] == frameChecksum(frame);
}

void frameToReport(const Frame& frame, platform::HidReport& report)
{
    report[0] = 0x00;
    std::memcpy(report.data() + 1, frame.data(), kFrameSize);
}

void frameFromReport(const platform::HidReport& report, Frame& frame)
{
    std::memcpy(frame.data(), report.data() + 1, kFrameSize);
}

platform::HidWriteResult writeFrame(platform::HidDevice& device, const Frame& frame, int timeoutMs)
{
    platform::HidReport report;
    frameToReport(frame, report);
    return device.writeReport(report, timeoutMs);
}

std::uint16_t payloadLe16(const Frame& frame, std::size_t at)
{
    return base::readLe16(frame.data() + 2 + at);
}

std::uint32_t payloadLe32(const Frame& frame, std::size_t at)
{
    return base::readLe32(frame.data() + 2 + at);
}

CommandPayload buildCommand(const CommandHeader& header, std::span<const std::uint8_t> args)
{
    CommandPayload p;
    auto* b = p.bytes.data();
    base::writeLe16(b, header.vendorId);
    base::writeLe16(b + 2, header.productId);
    b[4] = header.kind;
    b[5] = header.lengthByte;
    b[6] = header.command;
    base::writeLe16(b + 7, header.sequence);
    // Bytes 9-10 stay zero.
    std::size_t n = std::min(args.size(), kMaxPayload - kCommandHeaderSize);
    std::copy_n(args.begin(), n, p.bytes.begin() + kCommandHeaderSize);
    p.length = kCommandHeaderSize + n;
    return p;
}

CommandPayload buildDataBlock(std::uint16_t vendorId, std::uint16_t productId, std::uint16_t sequence,
                              std::span<const std::uint8_t> data)
{
    // Data longer than 48 bytes is cut to its first 48, so the length byte always matches what is
    // carried.
    data = data.first(std::min(data.size(), kMaxBlockData));
    return buildCommand(
        {vendorId, productId, kCommandKind, static_cast<std::uint8_t>(data.size()), HID_CMD_DATA_BLOCK, sequence},
        data);
}

NextBlock nextBlock(std::size_t remaining, std::uint16_t sequence)
{
    if (remaining > kMaxBlockData)
        return {kMaxBlockData, sequence};
    // remaining 16 gives {16, 0x3FFF}; remaining 0 gives an empty last block.
    return {remaining, kLastBlockSequence};
}

VersionsReply decodeVersions(const Frame& reply)
{
    // Payload bytes 11 and 15 are frame bytes 13 and 17.
    return {DeviceVersion::fromWord(payloadLe32(reply, 11)), DeviceVersion::fromWord(payloadLe32(reply, 15))};
}

DataBlockView decodeDataBlock(const Frame& frame)
{
    // The length comes from the header's length byte (payload byte 5) and the sequence from
    // payload bytes 7-8.
    return {payloadByte(frame, 5), payloadLe16(frame, 7), frame.data() + 2 + kCommandHeaderSize};
}

} // namespace device
