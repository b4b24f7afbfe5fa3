/*
 * Turns page events into lines on the stream given at construction, each written and flushed by
 * Line: the update count when lists are shown, status and firmware text only when it differs from
 * the last such text, and every error.
 */
#include "tunedeck/Announcer.h"

namespace tunedeck {

void Announcer::Shown()
{
    Line("shown");
}

void Announcer::Announce(TunedeckEvent event, int value, const std::string& text)
{
    switch (event) {
    case TunedeckEvent::ListsShown:
        Line("updates " + std::to_string(value));
        break;
    case TunedeckEvent::StatusShown:
        if (text != m_lastStatus)
            Line("status " + text);
        m_lastStatus = text;
        break;
    case TunedeckEvent::FirmwareShown:
        if (text != m_lastFirmware)
            Line("firmware " + text);
        m_lastFirmware = text;
        break;
    case TunedeckEvent::ErrorShown:
        Line("error " + text);
        break;
    }
}

void Announcer::Line(const std::string& line)
{
    std::fprintf(m_out, "tunedeck: %s\n", line.c_str());
    std::fflush(m_out);
}

} // namespace tunedeck
