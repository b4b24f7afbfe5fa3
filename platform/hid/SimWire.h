#pragma once
// Message framing between the pedal simulator and its clients over a stream
// socket: [code u8][length u32 little-endian][body]. This is transport only;
// the device's own frames travel inside as opaque 65-byte reports.
//
// An address is either a Unix socket path or "tcp:HOST:PORT" (loopback TCP,
// for systems without Unix sockets, such as Windows programs under Wine).
#include <cstdint>
#include <memory>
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
constexpr std::size_t kHeaderSize = 5;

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

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value);
std::uint32_t getU32(const std::uint8_t* bytes);
void putHeader(std::uint8_t (&header)[kHeaderSize], std::uint8_t code, std::uint32_t length);

// "tcp:HOST:PORT" split into its host and port; false for anything else.
bool parseTcpAddress(const std::string& address, std::string& host, std::uint16_t& port);

// Ends waits of other threads: once signalled, every wait given it returns
// Cancelled until it is cleared.
class Canceller {
public:
    Canceller();
    ~Canceller();
    Canceller(const Canceller&) = delete;
    Canceller& operator=(const Canceller&) = delete;

    void signal();
    void clear();
    // Waits up to ms for a signal; true when one came.
    bool waitFor(int ms) const;

    struct Native;
    const Native& native() const { return *m_native; }

private:
    std::unique_ptr<Native> m_native;
};

// One client connection to the simulator.
class Connection {
public:
    // Null when nothing listens at the address; `error` holds the system's
    // error number then.
    static std::unique_ptr<Connection> open(const std::string& address, int& error);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool send(std::uint8_t code, const void* body, std::size_t length);
    // Waits at most timeoutMs (negative: without limit) for a whole message;
    // a signalled canceller ends the wait early.
    RecvResult receive(Message& out, int timeoutMs, const Canceller* cancel = nullptr);

    struct Native;

private:
    explicit Connection(std::unique_ptr<Native> native);
    std::unique_ptr<Native> m_native;
};

} // namespace platform::simwire
