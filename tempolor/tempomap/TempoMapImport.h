#pragma once
// MIDI file import: collect the tempo, time-signature and
// end-of-track events of the first track, and convert them into tempo-map
// items. The slot row calls these and emits
// sigTempoMapLoaded itself.
#include "tempolor/tempomap/TempoMapItem.h"
#include "tempolor/tempomap/TempoSlotModel.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace tempolor::tempomap {

struct CollectedEvent {
    std::vector<uint8_t> bytes; // the meta event: FF, type, length (VLQ), data
    uint32_t delta = 0;         // ticks since the previous collected event
};

// The most items an image can carry: its total length is 16-bit.
constexpr size_t kMaxItems = (65535 - 224) / 4;

// 60000000 / us * 100 in single precision, rounded to nearest with exact
// halves toward zero; values that do not fit 16 bits are clamped to 65535.
uint16_t tempoValue(uint32_t microsecondsPerQuarter);

bool isMidiFile(const QString& path);

// The collected events, or nothing when the file is not valid or holds no
// kept event. *reason says why on failure.
std::optional<std::vector<CollectedEvent>> collectTempoEvents(const QString& path, QString* reason = nullptr);

// Fills items from the collected events; false with a reason when the
// events give no tempo map (see the decisions in TempoMapImport.cpp).
bool convertToTempoMap(const QString& path, const std::vector<CollectedEvent>& events, std::vector<TempoMapItem>& items,
                       QString* reason = nullptr);

// Both steps; on success the slot's items are replaced, otherwise the slot
// is left unchanged.
bool importMidiFile(const QString& path, TempoSlotModel& slot, QString* reason = nullptr);
bool importMidiFile(const QString& path, std::vector<TempoMapItem>& items, QString* reason = nullptr);

} // namespace tempolor::tempomap
