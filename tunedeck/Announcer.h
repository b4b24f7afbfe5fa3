#pragma once
// Announcer: the lines Tunedeck prints with TUNEDECK_ANNOUNCE=1 for the
// demo, the benchmarks and the end-to-end tests, which read what the window
// shows from them. Each line is "tunedeck: WHAT [TEXT]" and is flushed at
// once, so a reading process sees it as it happens.
#include "tunedeck/TunedeckEvent.h"

#include <cstdio>
#include <string>

namespace tunedeck {

class Announcer {
public:
    explicit Announcer(std::FILE* out) : m_out(out) {}

    // "shown": the window has painted its first frame.
    void Shown();
    // "updates N", "status TEXT", "firmware TEXT" or "error TEXT". A status
    // or firmware line equal to the one last printed is not printed again:
    // the page shows its lines again on every refresh.
    void Announce(TunedeckEvent event, int value, const std::string& text);

private:
    void Line(const std::string& line);

    std::FILE* m_out;
    std::string m_lastStatus, m_lastFirmware;
};

} // namespace tunedeck
