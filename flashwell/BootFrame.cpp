/*
 * Builds and checks the bootloader's 64-byte frames. encodeFrame puts the 0xFF marker, the length
 * and the payload into a zeroed frame and sets the last byte so that all 64 bytes sum to zero
 * modulo 256. frameIsValid checks the marker and that sum. buildCommand writes the 11-byte header
 * little-endian and appends arguments up to the payload limit.
 */
#include "flashwell/BootFrame.h"

#include <cstring>

namespace flashwell {
namespace {

std::uint8_t sumOfFirst63(const Frame& frame)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < kFrameSize - 1; ++i)
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    return sum;
}

} // namespace

Frame encodeFrame(const std::uint8_t* payload, std::size_t length)
{
    Frame frame{};
    // A longer payload is cut to 61 bytes, not refused.
    if (length > kMaxPayload)
        length = kMaxPayload;
    frame[0] = 0xFF;
    frame[1] = static_cast<std::uint8_t>(length);
    if (length)
        std::memcpy(frame.data() + 2, payload, length);
    // For example, if the first 63 bytes sum to 0x05, the last byte becomes 0xFB.
    frame[kFrameSize - 1] = static_cast<std::uint8_t>(0u - sumOfFirst63(frame));
    return frame;
}

bool frameIsValid(const Frame& frame)
{
    return frame[0] == 0xFF && static_cast<std::uint8_t>(sumOfFirst63(frame) + frame[kFrameSize - 1]) == 0;
}

CommandPayload buildCommand(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t command,
                            std::uint8_t lengthByte, std::uint16_t sequence, const std::uint8_t* args,
                            std::size_t argLength)
{
    CommandPayload p;
    auto& b = p.bytes;
    b[0] = static_cast<std::uint8_t>(vendorId);
    b[1] = static_cast<std::uint8_t>(vendorId >> 8);
    b[2] = static_cast<std::uint8_t>(productId);
    b[3] = static_cast<std::uint8_t>(productId >> 8);
    b[4] = kCommandKind;
    b[5] = lengthByte;
    b[6] = command;
    b[7] = static_cast<std::uint8_t>(sequence);
    b[8] = static_cast<std::uint8_t>(sequence >> 8);
    // At most 61 − 11 = 50 argument bytes are kept.
    if (argLength > kMaxPayload - kCommandHeaderSize)
        argLength = kMaxPayload - kCommandHeaderSize;
    if (argLength)
        std::memcpy(b.data() + kCommandHeaderSize, args, argLength);
    p.length = kCommandHeaderSize + argLength;
    return p;
}

} // namespace flashwell
