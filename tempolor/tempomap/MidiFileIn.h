#pragma once
// MidiFileIn: the parts of a Standard MIDI File reader that the
// tempo-map import uses. It is an input file stream of its own; it reads
// through a large stream buffer and seeks only when it changes tracks, so
// the bytes of a track are read sequentially.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tempolor::tempomap {

class MidiFileIn : public std::ifstream {
public:
    // Opens and checks the file; never throws.
    explicit MidiFileIn(const std::string& fileName);
    ~MidiFileIn() override;

    bool isValid() const { return m_valid; }
    double division() const { return m_division; }
    bool isTimeCode() const { return m_timeCode; }
    uint16_t divisionWord() const { return m_divisionWord; }
    int format() const { return m_format; }
    int trackCount() const { return m_trackCount; }

    // Clears the vector, reads the next event of the track into it and
    // returns its delta time; at the end of the track or on a read error
    // returns 0 (the vector then is empty or holds what was read, and
    // lastReadFailed() tells which). After a read error the track reads as
    // ended.
    uint32_t getNextEvent(std::vector<uint8_t>& event, int track);
    bool lastReadFailed() const { return m_readFailed; }

private:
    struct Track {
        uint64_t start = 0;
        uint64_t length = 0;
        uint64_t pos = 0;
        uint8_t runningStatus = 0;
    };

    bool readByte(uint8_t& b);
    bool readBytes(uint8_t* p, size_t n);
    bool readVlq(uint32_t& value, std::vector<uint8_t>* copy);
    bool seekTo(uint64_t pos);
    void open(const std::string& fileName);

    std::unique_ptr<char[]> m_streamBuffer;
    std::string m_name;
    bool m_valid = true;
    bool m_readFailed = false;
    int m_format = 0;
    int m_trackCount = 0;
    uint16_t m_divisionWord = 0;
    double m_division = 0;
    bool m_timeCode = false;
    std::vector<Track> m_tracks;
    uint64_t m_pos = 0; // where the stream stands
    uint64_t m_fileSize = 0;
};

} // namespace tempolor::tempomap
