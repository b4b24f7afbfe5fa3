#pragma once
// Tempo map item: 4 bytes, one unsigned 32-bit little-endian
// value: byte 0 = numerator << 4 | denominator exponent, byte 1 = bars,
// bytes 2-3 = tempo in hundredths of a beat per minute.
#include "base/ByteOrder.h"

#include <QString>
#include <array>
#include <cstdint>

namespace tempolor::tempomap {

struct TempoMapItem {
    std::array<uint8_t, 4> bytes{};

    static TempoMapItem make(unsigned numerator, unsigned exponent, unsigned bars, uint16_t tempo)
    {
        TempoMapItem item;
        item.bytes[0] = static_cast<uint8_t>(((numerator & 0x0F) << 4) | (exponent & 0x0F));
        item.bytes[1] = static_cast<uint8_t>(bars);
        base::writeLe16(&item.bytes[2], tempo);
        return item;
    }
    static TempoMapItem fromBytes(const uint8_t* p)
    {
        TempoMapItem item;
        for (int i = 0; i < 4; ++i)
            item.bytes[i] = p[i];
        return item;
    }
    unsigned numerator() const { return bytes[0] >> 4; }
    unsigned exponent() const { return bytes[0] & 0x0F; }
    unsigned denominator() const { return 1u << exponent(); }
    unsigned bars() const { return bytes[1]; }
    uint16_t tempo() const { return base::readLe16(&bytes[2]); }
    uint32_t value() const { return base::readLe32(bytes.data()); }
    // "42 10 E0 2E"
    QString hex() const { return QString::asprintf("%02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3]); }
    // "16 bars of 4/4 at 120.00 BPM"
    QString readable() const
    {
        return QString::asprintf("%u bar%s of %u/%u at %u.%02u BPM", bars(), bars() == 1 ? "" : "s", numerator(),
                                 denominator(), tempo() / 100u, tempo() % 100u);
    }
    bool operator==(const TempoMapItem& o) const { return bytes == o.bytes; }
};

} // namespace tempolor::tempomap
