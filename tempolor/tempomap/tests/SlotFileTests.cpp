/*
 * Checks how loadSlotFile treats each kind of file it may be given. The test writes a MIDI file
 * with a tempo map, a MIDI file with only a note, a backup image encoded from nine slots, and two
 * text files. It then loads each one into the same slot in turn. For each load it checks the
 * result kind, whether a loaded signal should follow, and what the slot then holds. The loads run
 * in order because each expectation depends on what the earlier loads left in the slot.
 */
#include "tempolor/tempomap/SlotFileLoader.h"
#include "tempolor/tempomap/TempoMapImage.h"
#include "tempolor/tempomap/tests/SmfWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tempolor;
using namespace tempolor::tempomap;

using tempomap::SlotLoadResult;

TEST(SlotFile, MidiBackupAndOtherFilesTable)
{
    QTemporaryDir dir;
    const QString song = dir.filePath("My Song.v2.mid");
    // 500000 microseconds per quarter is 120 BPM. The end at tick 3840, at 480 ticks per quarter,
    // is two 4/4 bars, which the later load expects as one item.
    ASSERT_TRUE(smf::save(song, smf::file(0, 480, {smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(3840)})));
    const QString noMap = dir.filePath("notes.mid");
    ASSERT_TRUE(smf::save(noMap, smf::file(0, 480, {smf::Track().note(0, 60)})));

    std::array<TempoSlot, 9> rows;
    rows[3].setItems({TempoMapItem::make(3, 2, 7, 9000)});
    rows[3].setNameText(QStringLiteral("Fourth"));
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[i];
    TempoMapImage image;
    image.encode(p);
    const QString backup = dir.filePath("set.tpl");
    ASSERT_TRUE(image.saveToFile(backup));
    const QString junkTpl = dir.filePath("junk.tpl");
    const QString text = dir.filePath("readme.txt");
    for (const QString& f : {junkTpl, text}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no tempo map here");
    }

    TempoSlot slot;
    // The loop on and count-in 2 expected after the backup load match these flags, not anything
    // set on rows[3].
    slot.setFlags(0x82);
    auto r = tempomap::loadSlotFile(song, slot);
    EXPECT_EQ(r.kind, SlotLoadResult::MidiImported);
    EXPECT_TRUE(r.emitLoaded);
    // The expected name is the file name up to its first dot, so ".v2.mid" is dropped.
    EXPECT_EQ(r.name, QStringLiteral("My Song"));
    EXPECT_EQ(slot.items().size(), 1u);

    // The size check below relies on the item the song import left in the slot; a MIDI file with
    // no tempo map must leave the slot as it was.
    r = tempomap::loadSlotFile(noMap, slot);
    EXPECT_EQ(r.kind, SlotLoadResult::MidiWithoutTempoMap);
    EXPECT_FALSE(r.emitLoaded);
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_EQ(slot.items().size(), 1u); // unchanged

    r = tempomap::loadSlotFile(backup, slot);
    EXPECT_EQ(r.kind, SlotLoadResult::BackupLoaded);
    EXPECT_TRUE(r.emitLoaded);
    EXPECT_TRUE(r.entryFound);
    EXPECT_EQ(slot.items(), rows[3].items()); // slot 3's items into the chosen slot
    EXPECT_EQ(slot.nameText(), QStringLiteral("Fourth"));
    EXPECT_TRUE(slot.loop());
    EXPECT_EQ(slot.countIn(), 2);

    // A .tpl file that holds no image still reports BackupLoaded, but emitLoaded stays false, so
    // nothing counts as loaded.
    r = tempomap::loadSlotFile(junkTpl, slot);
    EXPECT_EQ(r.kind, SlotLoadResult::BackupLoaded);
    EXPECT_FALSE(r.emitLoaded);

    // Only a file that is neither MIDI nor .tpl gets NotATempoMap.
    r = tempomap::loadSlotFile(text, slot);
    EXPECT_EQ(r.kind, SlotLoadResult::NotATempoMap);
}
