#pragma once
// The one line that says what a tempo map holds: how many tempo changes and
// time-signature changes, how many bars, and the tempo range. It counts what
// the device plays: items of 0 bars play nothing and are left out (unless
// there is nothing else).
#include "tempolor/tempomap/TempoMapItem.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace tempolor::tempomap {

struct TempoMapSummary {
    size_t items = 0;
    unsigned tempoChanges = 0;     // a played item whose tempo differs from the one before
    unsigned signatureChanges = 0; // ... whose time signature differs
    unsigned long bars = 0;
    uint16_t minTempo = 0, maxTempo = 0; // hundredths of a beat per minute
};

TempoMapSummary summarize(const std::vector<TempoMapItem>& items);

// "3 tempo changes, 1 time-signature change, 36 bars, 96–140 BPM";
// empty for a map without items.
QString summaryText(const TempoMapSummary& summary);

} // namespace tempolor::tempomap
