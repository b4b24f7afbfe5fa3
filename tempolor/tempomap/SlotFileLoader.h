#pragma once
// What a slot row does with a file given to it (its loadFile without the
// widgets): a MIDI file is imported, a backup
// file fills the one slot, anything else holds no tempo map.
#include "tempolor/tempomap/TempoSlotModel.h"

#include <QString>

namespace tempolor::tempomap {

struct SlotLoadResult {
    enum Kind {
        MidiImported,        // items replaced; name = the file's base name
        MidiWithoutTempoMap, // a MIDI file that gives no tempo map: slot unchanged, reason set
        BackupLoaded,        // a .tpl file; emitLoaded tells whether the row emits sigTempoMapLoaded
        NotATempoMap,        // "The file does not contain a tempo map"
    };
    Kind kind = NotATempoMap;
    bool emitLoaded = false; // the row emits sigTempoMapLoaded(index)
    bool entryFound = false; // BackupLoaded: a non-empty entry was found
    QString name;            // MidiImported: the base name to show
    QString reason;          // MidiWithoutTempoMap
};

SlotLoadResult loadSlotFile(const QString& path, TempoSlotModel& slot);

} // namespace tempolor::tempomap
