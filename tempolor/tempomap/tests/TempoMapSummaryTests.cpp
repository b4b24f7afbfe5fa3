// The summary of an imported tempo map, for crafted MIDI files.
#include "tempolor/tempomap/TempoMapImport.h"
#include "tempolor/tempomap/TempoMapSummary.h"
#include "tempolor/tempomap/tests/SmfWriter.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tempolor::tempomap;

namespace {

struct SummaryCase {
    const char* name;
    smf::Track track; // division 480
    unsigned tempoChanges, signatureChanges;
    unsigned long bars;
    const char* text;
};

// Microseconds per quarter note for a tempo in beats per minute.
uint32_t us(double bpm)
{
    // Rounded to the nearest microsecond: 120 BPM gives 500000.
    return static_cast<uint32_t>(60000000.0 / bpm + 0.5);
}

} // namespace

TEST(TempoMapSummary, CraftedFiles)
{
    // Ticks per bar at division 480: 4 quarters × 480 = 1920 for 4/4, and 7 eighths × 240 = 1680
    // for 7/8. A 3/4 bar is 1440.
    const uint32_t bar44 = 1920, bar78 = 1680;
    // Delta times are relative, so in the second case the tempo falls to 110 after bar 8 and to
    // 100 after bar 9. Then come one 7/8 bar and two 4/4 bars: 13 bars, with two changes of each
    // kind. In the fifth case 650000 µs is 92.31 BPM, and 461538 rounds to 130. The final case has
    // no tempo event, and the summary reads 120 BPM.
    const std::vector<SummaryCase> cases = {
        {"one tempo, one signature", smf::Track().tempo(0, us(120)).timeSig(0, 4, 2).end(16 * bar44), 0, 0, 16,
         "no tempo change, no time-signature change, 16 bars, 120 BPM"},
        {"ritardando into a 7/8 bar and back",
         smf::Track()
             .tempo(0, us(120))
             .timeSig(0, 4, 2)
             .tempo(8 * bar44, us(110))
             .tempo(bar44, us(100))
             .timeSig(bar44, 7, 3)
             .timeSig(bar78, 4, 2)
             .end(2 * bar44),
         2, 2, 13, "2 tempo changes, 2 time-signature changes, 13 bars, 100\u2013120 BPM"},
        {"600 bars are three items but no change", smf::Track().tempo(0, us(120)).timeSig(0, 4, 2).end(600 * bar44), 0,
         0, 600, "no tempo change, no time-signature change, 600 bars, 120 BPM"},
        {"the same tempo said again is no change",
         smf::Track().tempo(0, us(96)).timeSig(0, 3, 2).tempo(4 * 1440, us(96)).end(4 * 1440), 0, 0, 8,
         "no tempo change, no time-signature change, 8 bars, 96 BPM"},
        {"one change each, tempos with hundredths",
         smf::Track().tempo(0, 650000).timeSig(0, 4, 2).tempo(bar44, 461538).timeSig(0, 6, 3).end(1440), 1, 1, 2,
         "1 tempo change, 1 time-signature change, 2 bars, 92.31\u2013130 BPM"},
        {"nothing but the end at tick 0", smf::Track().end(0), 0, 0, 0,
         "no tempo change, no time-signature change, 0 bars, 120 BPM"},
    };
    // Every case rewrites the same song.mid path; smf::save truncates it each time.
    QTemporaryDir dir;
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("song.mid"));
        ASSERT_TRUE(smf::save(path, smf::file(0, 480, {c.track})));
        std::vector<TempoMapItem> items;
        QString reason;
        // The importer's reason, if any, is printed when an import fails.
        ASSERT_TRUE(importMidiFile(path, items, &reason)) << reason.toStdString();
        const TempoMapSummary s = summarize(items);
        EXPECT_EQ(s.tempoChanges, c.tempoChanges);
        EXPECT_EQ(s.signatureChanges, c.signatureChanges);
        EXPECT_EQ(s.bars, c.bars);
        EXPECT_EQ(summaryText(s), QString::fromUtf8(c.text));
    }
}

TEST(TempoMapSummary, ZeroBarItemsAreNotPlayedAndEmptyMapsSayNothing)
{
    // The 0-bar 7/8 at 300 BPM is never played, so it adds no change, no bar and no tempo. The two
    // 4/4 items at 120 are one run of 5 bars.
    const std::vector<TempoMapItem> items = {TempoMapItem::make(4, 2, 4, 12000), TempoMapItem::make(7, 3, 0, 30000),
                                             TempoMapItem::make(4, 2, 1, 12000)};
    const TempoMapSummary s = summarize(items);
    EXPECT_EQ(s.items, 3u);
    EXPECT_EQ(s.tempoChanges, 0u);
    EXPECT_EQ(s.signatureChanges, 0u);
    EXPECT_EQ(s.bars, 5u);
    EXPECT_EQ(s.maxTempo, 12000);
    // A single bar is written "1 bar", and 6000 hundredths prints as "60" with no decimals.
    EXPECT_EQ(summaryText(summarize({TempoMapItem::make(4, 2, 1, 6000)})),
              QStringLiteral("no tempo change, no time-signature change, 1 bar, 60 BPM"));
    // A map with no items gives an empty summary text.
    EXPECT_TRUE(summaryText(summarize({})).isEmpty());
}
