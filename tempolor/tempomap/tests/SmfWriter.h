/*
 * Builds Standard MIDI File bytes in memory for the tests and writes them to disk. A Track
 * collects events, each one written as a variable-length delta followed by its bytes. The chained
 * helpers add tempo, time-signature, note-on and end-of-track events. file() puts the MThd header
 * before the tracks, and save() writes the finished bytes to a path.
 */
#pragma once
// Writes small Standard MIDI Files for the tests.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <vector>

namespace smf {

// Writes v as a MIDI variable-length quantity: 7-bit groups, most significant first, with the top
// bit set on every byte but the last. Because the groups are built from the low end, they are
// collected in tmp and then copied out in reverse. Example: 480 (0x1E0) gives 0x60 first, then
// 0x83, so the output is 0x83 0x60. Five bytes hold all 32 bits.
inline void vlq(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t tmp[5];
    int n = 0;
    tmp[n++] = v & 0x7F;
    while (v >>= 7)
        tmp[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n)
        out.push_back(tmp[--n]);
}

struct Track {
    std::vector<uint8_t> bytes;
    Track& raw(uint32_t delta, std::initializer_list<uint8_t> ev)
    {
        vlq(bytes, delta);
        bytes.insert(bytes.end(), ev);
        return *this;
    }
    // Tempo meta event FF 51 with a 3-byte big-endian value in microseconds per quarter. Only the
    // low 24 bits of us are written.
    Track& tempo(uint32_t delta, uint32_t us)
    {
        return raw(delta, {0xFF, 0x51, 0x03, uint8_t(us >> 16), uint8_t(us >> 8), uint8_t(us)});
    }
    // Time-signature meta event FF 58. dd is the power of two of the denominator (2 for /4, 3 for
    // /8). 24 and 8 are the standard clocks per click and 32nd notes per quarter.
    Track& timeSig(uint32_t delta, uint8_t nn, uint8_t dd) { return raw(delta, {0xFF, 0x58, 0x04, nn, dd, 24, 8}); }
    // Note-on on channel 1 at velocity 100, with no matching note-off.
    Track& note(uint32_t delta, uint8_t key) { return raw(delta, {0x90, key, 100}); }
    Track& end(uint32_t delta) { return raw(delta, {0xFF, 0x2F, 0x00}); }
};

// The header is the fixed 6-byte MThd chunk with big-endian 16-bit fields. Only the low byte of
// format is written into the second format byte. Each track then gets an MTrk chunk with a 32-bit
// big-endian byte count.
inline std::vector<uint8_t> file(uint16_t format, uint16_t division, const std::vector<Track>& tracks)
{
    std::vector<uint8_t> out{'M',
                             'T',
                             'h',
                             'd',
                             0,
                             0,
                             0,
                             6,
                             0,
                             uint8_t(format),
                             uint8_t(tracks.size() >> 8),
                             uint8_t(tracks.size()),
                             uint8_t(division >> 8),
                             uint8_t(division)};
    for (const Track& t : tracks) {
        const uint32_t n = static_cast<uint32_t>(t.bytes.size());
        out.insert(out.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
        out.insert(out.end(), t.bytes.begin(), t.bytes.end());
    }
    return out;
}

// Returns false only when the file cannot be opened; truncation keeps old content out when a path
// is reused.
inline bool save(const QString& path, const std::vector<uint8_t>& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return true;
}

} // namespace smf
