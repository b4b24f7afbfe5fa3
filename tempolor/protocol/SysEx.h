#pragma once
// Message framing, commands and field encodings of the system-exclusive
// protocol.
#include "base/Crc32.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tempolor::protocol {

constexpr uint8_t kStart = 0xF0;
constexpr uint8_t kEnd = 0xF7;
constexpr std::array<uint8_t, 5> kPrefix{0xF0, 0x00, 0x40, 0x70, 0x01};

enum Kind : uint8_t { KIND_COMMAND = 0x02, KIND_ACK = 0x03, KIND_NACK = 0x04 };

enum Command : uint8_t {
    CMD_FIRMWARE_PACKET = 0x01,
    CMD_REQUEST_NEXT_PAGE = 0x02,
    CMD_FIRMWARE_PAGE_HEADER = 0x03,
    CMD_FIRMWARE_TRANSFER_COMPLETE = 0x04,
    CMD_REQUEST_HARDWARE_VERSION = 0x13,
    CMD_HARDWARE_VERSION = 0x14,
    CMD_REQUEST_FIRMWARE_VERSION = 0x15,
    CMD_FIRMWARE_VERSION = 0x16,
    CMD_REQUEST_TEMPO_MAPS = 0x17,
    CMD_TEMPO_MAP_PAGE_HEADER = 0x18,
    CMD_TEMPO_MAP_PACKET = 0x19,
    CMD_CONNECT = 0x20,
    CMD_CONFIRM_CONNECTED = 0x21,
    CMD_REQUEST_BOOTMODE = 0x22,
    CMD_CONFIRM_BOOTMODE = 0x23,
    CMD_CLEAR_TEMPO_MAPS = 0x24,
};

constexpr uint16_t kLastPacket = 0x3FFF;
constexpr size_t kPageSize = 1024;
constexpr size_t kPacketPayload = 28; // data bytes per packet
constexpr size_t kMaxPacket = 48;
constexpr size_t kPageHeaderSize = 22;

// 14-bit pair: high 7 bits first; values above 0x3FFF go out as 0x3FFF.
inline void put14(uint8_t* out, unsigned value)
{
    if (value > 0x3FFF)
        value = 0x3FFF;
    out[0] = static_cast<uint8_t>((value >> 7) & 0x7F);
    out[1] = static_cast<uint8_t>(value & 0x7F);
}
inline unsigned get14(const uint8_t* in)
{
    return unsigned(in[0]) * 128 + in[1];
}

// Packed word: byte 0 = top bits (bit 3 = bit 31 ... bit 0 = bit 7), then
// the value's bytes big-endian with their top bit cleared.
inline void putWord(uint8_t* out, uint32_t value)
{
    const uint8_t b[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    out[0] = static_cast<uint8_t>((b[0] >> 7) << 3 | (b[1] >> 7) << 2 | (b[2] >> 7) << 1 | (b[3] >> 7));
    for (int i = 0; i < 4; ++i)
        out[1 + i] = b[i] & 0x7F;
}
inline uint32_t getWord(const uint8_t* in)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t top = (in[0] >> (3 - i)) & 1;
        v = (v << 8) | (in[1 + i] & 0x7F) | (top << 7);
    }
    return v;
}

// Packed group of n (1..4) data bytes into n + 1 bytes; returns n + 1.
inline size_t putGroup(uint8_t* out, const uint8_t* data, size_t n)
{
    uint8_t head = 0;
    for (size_t i = 0; i < n; ++i) {
        head |= static_cast<uint8_t>((data[i] >> 7) << (3 - i));
        out[1 + i] = data[i] & 0x7F;
    }
    out[0] = head;
    return n + 1;
}
// Unpacks a group of m (2..5) encoded bytes into m - 1 data bytes.
inline size_t getGroup(uint8_t* data, const uint8_t* in, size_t m)
{
    for (size_t i = 0; i + 1 < m; ++i)
        data[i] = static_cast<uint8_t>(in[1 + i] | (((in[0] >> (3 - i)) & 1) << 7));
    return m - 1;
}

// Page CRC (sent in every page header): CRC-32/MPEG-2 over the page's whole
// little-endian words; the 1-3 bytes after the last whole word are not
// covered. One zero word -> C704DD7B; "abcd" -> A62F1C36.
inline uint32_t pageCrc(const uint8_t* page, size_t length)
{
    return base::areaChecksum(page, length / 4);
}

// A plain command: F0 00 40 70 01 02 00 id 00 00 00 00 F7.
inline std::array<uint8_t, 13> plainCommand(uint8_t id)
{
    return {0xF0, 0x00, 0x40, 0x70, 0x01, KIND_COMMAND, 0x00, id, 0, 0, 0, 0, 0xF7};
}

// Acknowledgement (kind 03 or 04) echoing frame bytes 8-11.
inline std::array<uint8_t, 13> reply(uint8_t kind, uint8_t id, const uint8_t* b8to11)
{
    return {0xF0, 0x00, 0x40, 0x70, 0x01, kind, 0x00, id, b8to11[0], b8to11[1], b8to11[2], b8to11[3], 0xF7};
}

// The 22-byte page header.
inline std::array<uint8_t, kPageHeaderSize> pageHeader(uint8_t id, unsigned page, unsigned lastPage, uint32_t crc)
{
    std::array<uint8_t, kPageHeaderSize> h{0xF0, 0x00, 0x40, 0x70, 0x01, KIND_COMMAND, 0x00, id};
    put14(&h[12], page);
    put14(&h[14], lastPage);
    putWord(&h[16], crc);
    h[21] = kEnd;
    return h;
}

} // namespace tempolor::protocol
