/*
 * Tests the MIDI reader MidiFileIn and importMidiFile, which turns the first track of a MIDI file
 * into tempo-map items. Most tests build a Standard MIDI File with the smf helpers and save it in
 * a per-fixture temporary directory. They compare the imported items as hex, four bytes per item.
 * Other tests cover the header checks and their log lines, event reading including running status,
 * rejection of time-code division, and the lines the import traces. Log lines are captured by
 * swapping in a sink with setTraceSink and restoring the old sink afterwards.
 */
#include "tempolor/common/Log.h"
#include "tempolor/common/tests/TraceLines.h"
#include "tempolor/tempomap/MidiFileIn.h"
#include "tempolor/tempomap/TempoMapImport.h"
#include "tempolor/tempomap/tests/SmfWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tempolor;
using namespace tempolor::tempomap;

using namespace tempomap;

namespace {

// Produces the same form as ImportCase::expected: each item's hex, joined with " | ".
QString hexItems(const std::vector<TempoMapItem>& items)
{
    QStringList parts;
    for (const auto& i : items)
        parts << i.hex();
    return parts.join(QStringLiteral(" | "));
}

struct ImportCase {
    const char* name;
    uint16_t division;
    smf::Track track;
    const char* expected; // items, or "" when no tempo map
};

class MidiImportFiles : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Without a name, every call overwrites the same t.mid. A failed save is recorded as a test
    // failure, but the path is still returned.
    QString write(const std::vector<uint8_t>& bytes, const char* name = "t.mid")
    {
        const QString p = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(smf::save(p, bytes));
        return p;
    }
};

} // namespace

TEST(TempoValue, RoundingTable)
{
    // Microseconds per quarter note become hundredths of BPM, rounded to nearest: 500000 gives
    // 60e6/500000 = 120 BPM = 12000, and 666667 gives 8999.996, so 9000. Values that would exceed
    // 16 bits, including 0, clamp to 65535. 91556 gives 65533.7, which rounds to 65534, just below
    // the clamp.
    const std::pair<uint32_t, uint16_t> cases[] = {
        {500000, 12000}, {461538, 13000}, {555555, 10800}, {666667, 9000}, {1000000, 6000},
        {0, 65535},      {1, 65535},      {92, 65535},     {91556, 65534},
    };
    for (auto [us, value] : cases)
        EXPECT_EQ(tempoValue(us), value) << us;
}

TEST_F(MidiImportFiles, ImportCasesTable)
{
    // Each expected item reads as numerator and exponent nibbles, then bars, then the tempo low
    // byte first. In the first case, 30720 ticks at 1920 per 4/4 bar (480 × 4) make 16 bars (10),
    // and 12000 is 0x2EE0 (E0 2E). A tempo change at tick 15600 is 240 ticks into bar 9, and bar 9
    // is counted at the new tempo. Bar counts above 255 are split into items of at most 255 bars.
    // A trailing partial bar is dropped.
    std::vector<ImportCase> cases = {
        {"Worked example: 16 bars of 4/4", 480, smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(30720), "42 10 E0 2E"},
        {"change to 3/4 at bar 9", 480, smf::Track().tempo(0, 500000).timeSig(0, 4, 2).timeSig(15360, 3, 2).end(11520),
         "42 08 E0 2E | 32 08 E0 2E"},
        {"tempo change half a beat into bar 9: the 240 ticks count at 90", 480,
         smf::Track().tempo(0, 500000).timeSig(0, 4, 2).tempo(15600, 666667).end(1920 * 2 - 240),
         "42 08 E0 2E | 42 02 28 23"},
        {"600 bars split 255+255+90", 480, smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(600 * 1920),
         "42 FF E0 2E | 42 FF E0 2E | 42 5A E0 2E"},
        {"510 bars split 255+255", 480, smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(510 * 1920),
         "42 FF E0 2E | 42 FF E0 2E"},
        {"no tempo or time signature, end at 0: default 4/16 at 120", 480, smf::Track().end(0), "44 00 E0 2E"},
        {"running status notes are skipped", 96,
         smf::Track()
             .tempo(0, 500000)
             .timeSig(0, 4, 2)
             .note(0, 60)
             .raw(10, {61, 100})
             .raw(10, {62, 100})
             .end(384 * 4 - 20),
         "42 04 E0 2E"},
        {"tempo 461538 gives 130.00", 480, smf::Track().tempo(0, 461538).timeSig(0, 4, 2).end(1920), "42 01 C8 32"},
        {"exponent 5 (1/32) stays exponent 5", 480, smf::Track().timeSig(0, 7, 5).end(7 * 60 * 2), "75 02 E0 2E"},
        {"numerator 0 with ticks under it: no tempo map", 480, smf::Track().timeSig(0, 0, 2).end(100), ""},
        {"numerator 0 with no ticks under it", 480, smf::Track().timeSig(0, 0, 2).end(0), "02 00 E0 2E"},
        {"exponent 32: no tempo map", 480, smf::Track().timeSig(0, 4, 32).end(1920), ""},
        {"numerator 16: no tempo map", 480, smf::Track().timeSig(0, 16, 2).end(1920), ""},
        {"short tempo event: no tempo map", 480, smf::Track().raw(0, {0xFF, 0x51, 0x02, 0x07, 0xA1}).end(10), ""},
        {"no kept event at all: no tempo map", 480, smf::Track().note(0, 60), ""},
        {"division 1 with 4/16: bar of 1 tick", 1, smf::Track().end(3), "44 03 E0 2E"},
        {"division 1 with 4/32: bar of 0 ticks: no tempo map", 1, smf::Track().timeSig(0, 4, 5).end(3), ""},
        {"partial bar at the end is dropped", 480, smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(1920 + 100),
         "42 01 E0 2E"},
    };
    // An empty expected string means the import must fail and give a reason; otherwise it must
    // succeed with exactly those items.
    for (const auto& c : cases) {
        const QString p = write(smf::file(0, c.division, {c.track}));
        std::vector<TempoMapItem> items;
        QString reason;
        const bool ok = importMidiFile(p, items, &reason);
        if (*c.expected == 0) {
            EXPECT_FALSE(ok) << c.name << ": got " << hexItems(items).toStdString();
            EXPECT_FALSE(reason.isEmpty()) << c.name;
        } else {
            EXPECT_TRUE(ok) << c.name << ": " << reason.toStdString();
            EXPECT_EQ(hexItems(items).toStdString(), std::string(c.expected)) << c.name;
        }
    }
}

TEST_F(MidiImportFiles, TimeCodeDivisionIsRefused)
{
    // -25 fps, 40 ticks per frame
    const QString p = write(smf::file(0, 0xE728, {smf::Track().tempo(0, 500000).end(1000)}));
    EXPECT_TRUE(isMidiFile(p));
    MidiFileIn in(p.toStdString());
    EXPECT_TRUE(in.isTimeCode());
    // The high byte 0xE7 is -25 as a signed byte, and the low byte is 40, so division() reports
    // -25 × 40 = -1000.
    EXPECT_DOUBLE_EQ(in.division(), -1000.0);
    std::vector<TempoMapItem> items;
    QString reason;
    EXPECT_FALSE(importMidiFile(p, items, &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("time-code")));
}

TEST_F(MidiImportFiles, OnlyTheFirstTrackCounts)
{
    // Format 1 with two tracks: only the first track's 2 bars of 4/4 become items, and the second
    // track's 3/4 over 10 bars is ignored.
    const QString p = write(smf::file(
        1, 480,
        {smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(1920 * 2), smf::Track().timeSig(0, 3, 2).end(1920 * 10)}));
    std::vector<TempoMapItem> items;
    ASSERT_TRUE(importMidiFile(p, items));
    EXPECT_EQ(hexItems(items), QStringLiteral("42 02 E0 2E"));
}

TEST_F(MidiImportFiles, SlotIsLeftUnchangedWithoutTempoMap)
{
    TempoSlot slot;
    slot.setItems({TempoMapItem::make(4, 2, 1, 12000)});
    const QString p = write(smf::file(0, 480, {smf::Track().note(0, 60)}));
    // The file has no tempo map, so the import fails and the slot keeps its one item.
    EXPECT_FALSE(importMidiFile(p, slot));
    EXPECT_EQ(slot.items().size(), 1u);
}

struct OpenCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool valid;
    const char* log; // a line expected in the log, or nullptr
};

TEST_F(MidiImportFiles, OpeningChecksTable)
{
    // Header byte offsets: 0 starts "MThd", 7 is the low byte of the header length, 9 the low byte
    // of the format, and 14 starts the first "MTrk". The 11-byte cut ends inside the track count.
    auto good = smf::file(0, 480, {smf::Track().end(0)});
    auto badType = good;
    badType[0] = 'X';
    auto badLength = good;
    badLength[7] = 7;
    auto badFormat = good;
    badFormat[9] = 3;
    auto twoTracksFormat0 = smf::file(0, 480, {smf::Track().end(0), smf::Track().end(0)});
    auto badTrack = good;
    badTrack[14] = 'X';
    const std::vector<OpenCase> cases = {
        {"good", good, true, nullptr},
        {"not MThd", badType, false, "does not appear to be a MIDI file!"},
        {"header length 7", badLength, false, "does not appear to be a MIDI file!"},
        {"format 3", badFormat, false, "format is invalid!"},
        {"format 0 with 2 tracks", twoTracksFormat0, false,
         "MidiFileIn: invalid number of tracks (>1) for a file format = 0!"},
        {"not MTrk", badTrack, false, nullptr},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 11), false, nullptr},
        {"empty file", {}, false, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<QString> lines;
        // Only lines logged while the constructor checks the header are collected; the previous
        // sink is restored right after.
        auto old = base::setTraceSink(tempolor::collectLines(lines));
        const QString p = write(c.bytes);
        MidiFileIn in(p.toStdString());
        base::setTraceSink(old);
        EXPECT_EQ(in.isValid(), c.valid) << c.name;
        if (c.log) {
            bool found = false;
            for (const auto& l : lines)
                found = found || l.contains(QString::fromLatin1(c.log));
            EXPECT_TRUE(found) << c.name;
        }
    }
    // A path that does not exist also gives an invalid reader.
    MidiFileIn missing((dir.path() + "/nope.mid").toStdString());
    EXPECT_FALSE(missing.isValid());
}

TEST_F(MidiImportFiles, GetNextEventReadsEveryKind)
{
    smf::Track t;
    // One event of each kind the reader handles: sysex, program change, running status with one
    // and with two data bytes, and a meta event whose length bytes 81 00 form a two-byte
    // variable-length number, 128.
    t.raw(0, {0xF0, 0x03, 0x01, 0x02, 0xF7})
        .raw(5, {0xC0, 0x10})
        .raw(1, {0x11}) // running status, one data byte
        .raw(2, {0x90, 60, 100})
        .raw(3, {61, 0})                   // running status, two data bytes
        .raw(0, {0xFF, 0x01, 0x81, 0x00}); // meta with a two-byte length, 128 data bytes
    for (int i = 0; i < 128; ++i)
        t.bytes.push_back('x');
    t.end(7);
    const QString p = write(smf::file(0, 96, {t}));
    MidiFileIn in(p.toStdString());
    ASSERT_TRUE(in.isValid());
    std::vector<uint8_t> ev;
    // getNextEvent returns the delta time and fills ev with the whole event. Running-status events
    // come back with the previous status byte put in front, e.g. C0 11.
    EXPECT_EQ(in.getNextEvent(ev, 0), 0u);
    EXPECT_EQ(ev, (std::vector<uint8_t>{0xF0, 0x03, 0x01, 0x02, 0xF7}));
    EXPECT_EQ(in.getNextEvent(ev, 0), 5u);
    EXPECT_EQ(ev, (std::vector<uint8_t>{0xC0, 0x10}));
    EXPECT_EQ(in.getNextEvent(ev, 0), 1u);
    EXPECT_EQ(ev, (std::vector<uint8_t>{0xC0, 0x11}));
    EXPECT_EQ(in.getNextEvent(ev, 0), 2u);
    EXPECT_EQ(ev, (std::vector<uint8_t>{0x90, 60, 100}));
    EXPECT_EQ(in.getNextEvent(ev, 0), 3u);
    EXPECT_EQ(ev, (std::vector<uint8_t>{0x90, 61, 0}));
    EXPECT_EQ(in.getNextEvent(ev, 0), 0u);
    // The four bytes FF 01 81 00 plus the 128 data bytes.
    EXPECT_EQ(ev.size(), 4u + 128u);
    EXPECT_EQ(in.getNextEvent(ev, 0), 7u);
    EXPECT_EQ(ev, (std::vector<uint8_t>{0xFF, 0x2F, 0x00}));
    // After the end-of-track event, ev comes back empty without a read failure; asking for track
    // index 1 of this one-track file gives the same.
    EXPECT_EQ(in.getNextEvent(ev, 0), 0u);
    EXPECT_TRUE(ev.empty());
    EXPECT_FALSE(in.lastReadFailed());
    EXPECT_EQ(in.getNextEvent(ev, 1), 0u);
    EXPECT_TRUE(ev.empty());
}

TEST_F(MidiImportFiles, DataByteWithoutRunningStatusIsAReadError)
{
    // A data byte (below 0x80) as the first event has no earlier status byte to run on.
    const QString p = write(smf::file(0, 96, {smf::Track().raw(0, {0x40, 0x40}).end(0)}));
    MidiFileIn in(p.toStdString());
    std::vector<uint8_t> ev;
    in.getNextEvent(ev, 0);
    EXPECT_TRUE(in.lastReadFailed());
    in.getNextEvent(ev, 0);
    // After a read error, later reads give an empty event.
    EXPECT_TRUE(ev.empty()); // the track then reads as ended
}

TEST_F(MidiImportFiles, ImportLogsThePartsLines)
{
    std::vector<QString> lines;
    auto old = base::setTraceSink(tempolor::collectLines(lines));
    const QString p = write(smf::file(0, 480, {smf::Track().tempo(0, 500000).timeSig(0, 4, 2).end(30720)}));
    std::vector<TempoMapItem> items;
    ASSERT_TRUE(importMidiFile(p, items));
    base::setTraceSink(old);
    auto has = [&](const QString& s) {
        for (const auto& l : lines)
            if (l == s)
                return true;
        return false;
    };
    // Exact lines from importing the 16-bar 4/4 example at 120 BPM: the tempo and time-signature
    // events, the initial tempo, the repeated item, and the bar total.
    EXPECT_TRUE(has(QStringLiteral("tempo event at: 0BPM : 120 - 161 - 32")));
    EXPECT_TRUE(has(QStringLiteral("time sig event at: 0 time sig : 4/4 - 2 - 24")));
    EXPECT_TRUE(has(QStringLiteral("initial tempo event : 12000")));
    EXPECT_TRUE(has(QStringLiteral("writeMapItems repeat: 16 time sig : 4/4 - 12000")));
    EXPECT_TRUE(has(QStringLiteral("Total Bars16")));
}
