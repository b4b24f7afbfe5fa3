/*
 * Reads a Standard MIDI File event by event for the tempo-map import. open checks the MThd header
 * and decodes format, track count and division. It then walks the MTrk chunk headers to record
 * where each track's data starts and ends, without reading that data. getNextEvent reads one event
 * from a chosen track, seeking only when the stream is not already at that track's saved position,
 * and keeps running status per track. All reads go through readByte, readBytes and readVlq, which
 * keep m_pos equal to the stream position so that seekTo can skip needless seeks.
 */
#include "tempolor/tempomap/MidiFileIn.h"

#include "tempolor/common/Log.h"

#include <cstring>

namespace tempolor::tempomap {

namespace {
// 64 KiB stream buffer, so that reading events one after another is served from memory.
constexpr size_t kStreamBuffer = 1 << 16;
}

MidiFileIn::MidiFileIn(const std::string& fileName) : m_streamBuffer(new char[kStreamBuffer]), m_name(fileName)
{
    // The buffer is installed before open(), before any I/O on the stream.
    rdbuf()->pubsetbuf(m_streamBuffer.get(), kStreamBuffer);
    open(fileName);
}

MidiFileIn::~MidiFileIn()
{
    // Closing here, while m_streamBuffer still exists, keeps the file buffer from using the array
    // after it is freed; the base destructor runs only after the members are destroyed.
    close();
}

bool MidiFileIn::seekTo(uint64_t pos)
{
    // Already in place: no seek, so the events of one track are read one after another without
    // seeking.
    if (pos == m_pos)
        return true;
    // Clears eof or fail flags that an earlier short read may have left on the stream.
    clear();
    if (rdbuf()->pubseekpos(static_cast<std::streamoff>(pos), std::ios::in) == std::streampos(-1))
        return false;
    m_pos = pos;
    return true;
}

bool MidiFileIn::readByte(uint8_t& b)
{
    // Reads straight from the buffer, so the stream's state flags are not updated and only the
    // return value reports failure.
    const auto c = rdbuf()->sbumpc();
    if (c == std::char_traits<char>::eof())
        return false;
    b = static_cast<uint8_t>(c);
    ++m_pos;
    return true;
}

bool MidiFileIn::readBytes(uint8_t* p, size_t n)
{
    // A short read still moves m_pos by the bytes received, so m_pos keeps matching the stream
    // even when false is returned.
    const std::streamsize got = rdbuf()->sgetn(reinterpret_cast<char*>(p), static_cast<std::streamsize>(n));
    if (got > 0)
        m_pos += static_cast<uint64_t>(got);
    return got == static_cast<std::streamsize>(n);
}

bool MidiFileIn::readVlq(uint32_t& value, std::vector<uint8_t>* copy)
{
    value = 0;
    uint8_t b = 0;
    do {
        if (!readByte(b))
            return false;
        if (copy)
            copy->push_back(b);
        // Seven bits per byte, most significant group first; a set high bit means more follow. For
        // example, 0x81 0x00 gives (1 << 7) | 0 = 128, and 0x7F alone gives 127.
        value = (value << 7) | (b & 0x7F);
    } while (b & 0x80);
    return true;
}

void MidiFileIn::open(const std::string& fileName)
{
    // Valid until a check fails; each failure below sets it false and returns, keeping the fields
    // read so far.
    m_valid = true;
    std::ifstream::open(fileName, std::ios::in | std::ios::binary);
    if (!is_open()) {
        TLOG << "MidiFileIn: error opening or finding file (" << fileName << ").";
        m_valid = false;
        return;
    }
    const auto end = rdbuf()->pubseekoff(0, std::ios::end, std::ios::in);
    // The size bounds data lengths in getNextEvent; if it can't be found it is 0, which refuses
    // any non-empty data.
    m_fileSize = end == std::streampos(-1) ? 0 : static_cast<uint64_t>(end);
    rdbuf()->pubseekpos(0, std::ios::in);
    m_pos = 0;

    uint8_t head[8];
    if (!readBytes(head, 8)) {
        m_valid = false;
        return;
    }
    // Big-endian chunk length; the MThd header must be exactly 6 bytes long.
    const uint32_t headLength = uint32_t(head[4]) << 24 | uint32_t(head[5]) << 16 | uint32_t(head[6]) << 8 | head[7];
    if (std::memcmp(head, "MThd", 4) != 0 || headLength != 6) {
        TLOG << "MidiFileIn: file (" << fileName << ") does not appear to be a MIDI file!";
        m_valid = false;
        return;
    }
    uint8_t fields[6];
    // Format, track count and division are big-endian 16-bit values, each checked as soon as it is
    // read.
    if (!readBytes(fields, 2)) {
        m_valid = false;
        return;
    }
    m_format = fields[0] << 8 | fields[1];
    if (m_format > 2) {
        TLOG << "MidiFileIn: the file (" << fileName << ") format is invalid!";
        m_valid = false;
        return;
    }
    if (!readBytes(fields + 2, 2)) {
        m_valid = false;
        return;
    }
    m_trackCount = fields[2] << 8 | fields[3];
    if (m_format == 0 && m_trackCount != 1) {
        TLOG << "MidiFileIn: invalid number of tracks (>1) for a file format = 0!";
        m_valid = false;
        return;
    }
    if (!readBytes(fields + 4, 2)) {
        m_valid = false;
        return;
    }
    m_divisionWord = static_cast<uint16_t>(fields[4] << 8 | fields[5]);
    if (!(m_divisionWord & 0x8000)) {
        // Ticks per quarter note; for example, 0x01E0 gives 480.
        m_division = m_divisionWord & 0x7FFF;
    } else {
        // Time code: the high byte is minus the frames per second, the low
        // byte the ticks per frame. The division is then ticks per second,
        // negative to mark it (29 stands for 29.97 drop-frame).
        m_timeCode = true;
        // High byte 0xE7 is int8 -25, which gives 25 fps; with 40 ticks per frame the division is
        // -25 × 40 = -1000.
        const int fps = -static_cast<int8_t>(m_divisionWord >> 8);
        const double frames = fps == 29 ? 29.97 : fps;
        m_division = -frames * (m_divisionWord & 0xFF);
    }
    // Capped because the count comes from the header before any chunk has been seen.
    m_tracks.reserve(std::min(m_trackCount, 1024));
    // Chunks start after the 14-byte header. Each chunk has an 8-byte header, then its data: a
    // first track with length 100 has data from 22, and the next chunk is at 122.
    uint64_t next = m_pos;
    for (int t = 0; t < m_trackCount; ++t) {
        uint8_t chunk[8];
        // A missing, short or misnamed chunk header makes the whole file invalid.
        if (!seekTo(next) || !readBytes(chunk, 8) || std::memcmp(chunk, "MTrk", 4) != 0) {
            m_valid = false;
            return;
        }
        Track track;
        track.length = uint64_t(chunk[4]) << 24 | uint64_t(chunk[5]) << 16 | uint64_t(chunk[6]) << 8 | chunk[7];
        track.start = m_pos;
        track.pos = m_pos;
        m_tracks.push_back(track);
        next = track.start + track.length; // skip the track's data
    }
}

uint32_t MidiFileIn::getNextEvent(std::vector<uint8_t>& event, int n)
{
    event.clear();
    m_readFailed = false;
    if (n < 0 || n >= static_cast<int>(m_tracks.size())) {
        TLOG << "MidiFileIn::getNextEvent: invalid track argument (" << n << ").";
        return 0;
    }
    Track& track = m_tracks[n];
    // At the end: 0 with an empty vector and lastReadFailed() false, which tells the end of a
    // track apart from a failure.
    if (track.pos >= track.start + track.length)
        return 0;

    auto fail = [&]() -> uint32_t {
        TLOG << "MidiFileIn::getNextEvent: file read error!";
        m_readFailed = true;
        // Pinning pos at the end makes later calls for this track return 0 at once.
        track.pos = track.start + track.length; // the track reads as ended
        return 0;
    };

    // Seeks only if another track was read since; otherwise the stream already stands here.
    if (!seekTo(track.pos))
        return fail();
    uint32_t delta = 0;
    if (!readVlq(delta, nullptr))
        return fail();
    uint8_t b = 0;
    if (!readByte(b))
        return fail();

    auto readData = [&](uint32_t length) -> bool {
        // Refuses a length larger than the bytes left in the file before resizing the vector;
        // m_pos is clamped so the subtraction cannot wrap.
        if (length > m_fileSize - std::min(m_pos, m_fileSize))
            return false; // more than the file holds
        const size_t at = event.size();
        event.resize(at + length);
        return length == 0 || readBytes(event.data() + at, length);
    };

    // Sysex: the event holds the status, the length bytes as written, then the data. Sysex and
    // meta events both cancel running status.
    if (b == 0xF0 || b == 0xF7) {
        track.runningStatus = 0;
        event.push_back(b);
        uint32_t length = 0;
        if (!readVlq(length, &event) || !readData(length))
            return fail();
    } else if (b == 0xFF) {
        track.runningStatus = 0;
        event.push_back(b);
        uint8_t type = 0;
        if (!readByte(type))
            return fail();
        event.push_back(type);
        uint32_t length = 0;
        if (!readVlq(length, &event) || !readData(length))
            return fail();
    } else if (b >= 0x80 && b <= 0xEF) {
        track.runningStatus = b;
        event.push_back(b);
        // Program change (Cx) and channel pressure (Dx) take one data byte; the other channel
        // messages take two.
        const int dataBytes = (b >= 0xC0 && b <= 0xDF) ? 1 : 2;
        for (int i = 0; i < dataBytes; ++i) {
            uint8_t d = 0;
            if (!readByte(d))
                return fail();
            event.push_back(d);
        }
    } else if (b < 0x80 && track.runningStatus != 0) {
        const uint8_t status = track.runningStatus;
        event.push_back(status);
        event.push_back(b);
        if (!(status >= 0xC0 && status <= 0xDF)) {
            uint8_t d = 0;
            if (!readByte(d))
                return fail();
            event.push_back(d);
        }
    } else {
        // A data byte with no running status, or a status from F1 to FE other than F7, counts as a
        // read error.
        return fail();
    }
    // Where the next event of this track begins.
    track.pos = m_pos;
    return delta;
}

} // namespace tempolor::tempomap
