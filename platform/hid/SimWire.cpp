/*
 * Encodes and decodes the simulator's wire: a 5-byte header of code and little-endian length,
 * little-endian u32 and identity fields, and "tcp:HOST:PORT" addresses. receiveFramed reads a
 * header and then its body through the ExactReader a socket backend supplies. frame builds the
 * matching send buffer using putHeader.
 */
#include "platform/hid/SimWire.h"

#include "base/ByteOrder.h"
#include "platform/hid/SimWireFraming.h"

#include <charconv>
#include <cstring>

namespace platform::simwire {

RecvResult receiveFramed(const ExactReader& readExact, Message& out, int timeoutMs)
{
    // Without a limit the deadline is never used, since the reader ignores it when limited is
    // false.
    const bool limited = timeoutMs >= 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limited ? timeoutMs : 0);
    std::uint8_t header[kHeaderSize];
    RecvResult r = readExact(header, sizeof header, deadline, limited);
    if (r != RecvResult::Ok)
        return r;
    const std::uint32_t length = getU32(header + 1);
    // An oversized length is taken as a broken stream and reported as Closed before any body is
    // read.
    if (length > kMaxBody)
        return RecvResult::Closed;
    // The code is stored before the body arrives, so out holds a partial message when the body
    // read fails.
    out.code = header[0];
    out.body.resize(length);
    if (length == 0)
        return RecvResult::Ok;
    // The header has arrived; the rest of the message follows at once.
    return readExact(out.body.data(), length, deadline + std::chrono::seconds(1), limited);
}

std::vector<std::uint8_t> frame(std::uint8_t code, const void* body, std::size_t length)
{
    if (length > kMaxBody)
        return {};
    std::vector<std::uint8_t> bytes(kHeaderSize + length);
    std::uint8_t header[kHeaderSize];
    // Example: code 0 and length 65 give the header bytes 00 41 00 00 00.
    putHeader(header, code, static_cast<std::uint32_t>(length));
    std::memcpy(bytes.data(), header, kHeaderSize);
    if (length != 0)
        std::memcpy(bytes.data() + kHeaderSize, body, length);
    return bytes;
}

void putHeader(std::uint8_t (&header)[kHeaderSize], std::uint8_t code, std::uint32_t length)
{
    header[0] = code;
    for (int i = 0; i < 4; ++i)
        header[1 + i] = static_cast<std::uint8_t>(length >> (8 * i));
}

bool parseTcpAddress(const std::string& address, std::string& host, std::uint16_t& port)
{
    constexpr std::string_view kScheme = "tcp:";
    if (address.compare(0, kScheme.size(), kScheme) != 0)
        return false;
    const auto colon = address.rfind(':');
    if (colon <= kScheme.size())
        return false;
    host = address.substr(kScheme.size(), colon - kScheme.size());
    const char* first = address.data() + colon + 1;
    const char* last = address.data() + address.size();
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Refuses an empty port, trailing characters and values over 65535.
    if (ec != std::errc() || end != last || first == last || value > 0xFFFF)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

void putIdentity(std::vector<std::uint8_t>& out, std::uint16_t vendorId, std::uint16_t productId)
{
    std::uint8_t bytes[kIdentitySize];
    base::writeLe16(bytes, vendorId);
    base::writeLe16(bytes + 2, productId);
    out.insert(out.end(), bytes, bytes + kIdentitySize);
}

void getIdentity(const std::uint8_t* bytes, std::uint16_t& vendorId, std::uint16_t& productId)
{
    vendorId = base::readLe16(bytes);
    productId = base::readLe16(bytes + 2);
}

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    // Least significant byte first: 0x12345678 becomes 78 56 34 12, the order getU32 reads back.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint32_t getU32(const std::uint8_t* bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

} // namespace platform::simwire
