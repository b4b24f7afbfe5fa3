#pragma once
// What the simulated pedal's firmware knows of its frames: command codes and
// little-endian fields. Private to the simulator; the host side has its own.
#include <cstdint>

namespace sim::firmware {

constexpr std::uint8_t kCmdDataBlock = 0x01;
constexpr std::uint8_t kCmdPageStart = 0x03;
constexpr std::uint8_t kCmdNextBlock = 0x04;
constexpr std::uint8_t kCmdReadVersions = 0x15;
constexpr std::uint8_t kCmdReadArea = 0x17;
constexpr std::uint8_t kCmdWriteArea = 0x18;
constexpr std::uint8_t kCmdReadUniqueId = 0x19;
constexpr std::uint8_t kCmdModeSwitch = 0x80; // enter update mode / leave it
constexpr std::uint16_t kLastBlock = 0x3FFF;
constexpr std::uint8_t kPageAckKind = 0x03;

inline std::uint16_t le16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

inline void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace sim::firmware
