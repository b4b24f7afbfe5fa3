#pragma once
// The bootloader's 64-byte frames and command payloads as the updater
// builds and checks them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace flashwell {

constexpr std::size_t kFrameSize = 64;
constexpr std::size_t kMaxPayload = 61;
constexpr std::size_t kCommandHeaderSize = 11;
constexpr std::size_t kMaxBlockData = 48;
using Frame = std::array<std::uint8_t, kFrameSize>;

constexpr std::uint8_t HID_CMD_DATA_BLOCK = 0x01;
constexpr std::uint8_t BOOT_CMD_PAGE_START = 0x03;
constexpr std::uint8_t HID_CMD_READ_VERSIONS = 0x15;
constexpr std::uint8_t BOOT_CMD_SWITCH_MODE = 0x80;

constexpr std::uint8_t kCommandKind = 0x02;
constexpr std::uint8_t kPageAcknowledgeKind = 0x03;
constexpr std::uint16_t kLastBlockSequence = 0x3FFF;

// Marker 0xFF, payload length, payload, zero padding and the checksum byte
// that makes all 64 bytes add up to zero.
Frame encodeFrame(const std::uint8_t* payload, std::size_t length);
bool frameIsValid(const Frame& frame);

// A command payload: the eleven-byte header (target identity, kind 0x02,
// length byte, command code, sequence number, two zero bytes), then `args`.
struct CommandPayload {
    std::array<std::uint8_t, kMaxPayload> bytes{};
    std::size_t length = kCommandHeaderSize;
};

CommandPayload buildCommand(std::uint16_t vendorId, std::uint16_t productId, std::uint8_t command,
                            std::uint8_t lengthByte = 0, std::uint16_t sequence = 0, const std::uint8_t* args = nullptr,
                            std::size_t argLength = 0);

// Payload byte i of a received frame (frame byte 2 + i).
inline std::uint8_t payloadByte(const Frame& frame, std::size_t i)
{
    return frame[2 + i];
}

} // namespace flashwell
