#pragma once
// Message framing between the pedal simulator and its clients over a Unix
// stream socket: [code u8][length u32 little-endian][body]. This is transport
// only; the device's own frames travel inside as opaque 65-byte reports.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::simwire {

enum Op : std::uint8_t {
    OpEnumerate = 1, // -> Ok, body: one DeviceIdentity per present interface
    OpOpen = 2,      // body: u32 generation (0: current) + DeviceIdentity -> Ok + u32 generation | Fail
    OpWrite = 3,     // body: 65-byte report -> Ok | Fail
    OpGetInput = 4,  // body: u32 wait ms -> Ok + 65-byte report | Fail
    OpRead = 5,      // body: u32 timeout ms -> Ok + 65 bytes | TimedOut | Fail
    OpSubscribe = 6, // -> Ok, then one Changed message per plug, unplug or re-enumeration
    OpControl = 7,   // body: command text -> Ok + text | Fail + text
};

enum Status : std::uint8_t { Ok = 0, Fail = 1, TimedOut = 2, Changed = 3 };

constexpr std::uint32_t kMaxBody = 1u << 20;

// A device interface's USB identity on the wire: vendor and product
// identifier, 16-bit little-endian each.
constexpr std::size_t kIdentitySize = 4;
void putIdentity(std::vector<std::uint8_t>& out, std::uint16_t vendorId, std::uint16_t productId);
void getIdentity(const std::uint8_t* bytes, std::uint16_t& vendorId, std::uint16_t& productId);

struct Message {
    std::uint8_t code = 0;
    std::vector<std::uint8_t> body;
};

enum class RecvResult { Ok, TimedOut, Closed, Cancelled };

// -1 when nothing listens at the path.
int connectUnix(const std::string& path);
// A listening socket at path (an old socket file is replaced); -1 on failure.
int listenUnix(const std::string& path);

bool sendMessage(int fd, std::uint8_t code, const void* body, std::size_t length);
// Waits at most timeoutMs (negative: without limit) for a whole message; a
// readable cancelFd ends the wait early.
RecvResult recvMessage(int fd, Message& out, int timeoutMs, int cancelFd = -1);

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::uint32_t getU32(const std::uint8_t* bytes);

} // namespace platform::simwire
