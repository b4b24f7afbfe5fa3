/*
 * Decides from a file's type how it fills a slot, and reports the outcome for the row to act on.
 * MIDI files go through the tempo-map import, .tpl backups go through TempoMapImage, and any other
 * file gets the default result.
 */
#include "tempolor/tempomap/SlotFileLoader.h"

#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/TempoMapImport.h"

#include <QFileInfo>

namespace tempolor::tempomap {

SlotLoadResult loadSlotFile(const QString& path, TempoSlotModel& slot)
{
    SlotLoadResult r;
    const QFileInfo info(path);
    if (isMidiFile(path)) {
        QString reason;
        if (importMidiFile(path, slot, &reason)) {
            r.kind = SlotLoadResult::MidiImported;
            r.emitLoaded = true;
            r.name = info.baseName(); // without directory and suffixes
        } else {
            r.kind = SlotLoadResult::MidiWithoutTempoMap;
            r.reason = reason;
        }
        return r;
    }
    // The text after the last dot must be exactly "tpl"; the comparison is case-sensitive.
    if (info.suffix() == QLatin1String("tpl")) {
        TempoMapImage image;
        image.loadFromFile(path);
        r.kind = SlotLoadResult::BackupLoaded;
        // loadIntoSlot returns false only when the file gave no data, so a readable backup whose
        // slots are all empty still emits, with entryFound false.
        r.emitLoaded = image.loadIntoSlot(slot, &r.entryFound);
        return r;
    }
    // Any other file: kind NotATempoMap, nothing emitted, slot untouched.
    return r;
}

} // namespace tempolor::tempomap
