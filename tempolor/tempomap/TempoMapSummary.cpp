/*
 * Reduces a slot's items to the counts in TempoMapSummary, then turns those counts into one
 * translated line. summarize keeps only the items that have bars and compares each kept item with
 * the kept one before it. When no item has bars, it keeps the first item instead. summaryText
 * joins four phrases with commas and uses tempoText for the BPM range. It returns an empty string
 * only when the summary's item count is zero.
 */
#include "tempolor/tempomap/TempoMapSummary.h"

#include "tempolor/tempomap/TempoMapPlot.h"

#include <QCoreApplication>
#include <algorithm>

namespace tempolor::tempomap {

TempoMapSummary summarize(const std::vector<TempoMapItem>& items)
{
    TempoMapSummary s;
    s.items = items.size();
    std::vector<TempoMapItem> played;
    std::copy_if(items.begin(), items.end(), std::back_inserter(played),
                 [](const TempoMapItem& item) { return item.bars() > 0; });
    // When every item has 0 bars, the first item still supplies the tempo range, so the line shows
    // a BPM value; bars stays 0.
    if (played.empty() && !items.empty())
        played.push_back(items.front());
    for (size_t i = 0; i < played.size(); ++i) {
        const TempoMapItem& item = played[i];
        s.bars += item.bars();
        // The first played item sets both ends of the range and is never counted as a change.
        if (i == 0) {
            s.minTempo = s.maxTempo = item.tempo();
            continue;
        }
        const TempoMapItem& before = played[i - 1];
        if (item.tempo() != before.tempo())
            ++s.tempoChanges;
        // The signature counts as changed when either the numerator or the exponent differs from
        // the previous played item.
        if (item.numerator() != before.numerator() || item.exponent() != before.exponent())
            ++s.signatureChanges;
        s.minTempo = std::min(s.minTempo, item.tempo());
        s.maxTempo = std::max(s.maxTempo, item.tempo());
    }
    return s;
}

QString summaryText(const TempoMapSummary& s)
{
    if (s.items == 0)
        return {};
    // Zero and one have their own strings; only counts of two or more go through %1.
    const QString tempos = s.tempoChanges == 0 ? QCoreApplication::translate("TempoMapSummary", "no tempo change")
                           : s.tempoChanges == 1
                               ? QCoreApplication::translate("TempoMapSummary", "1 tempo change")
                               : QCoreApplication::translate("TempoMapSummary", "%1 tempo changes").arg(s.tempoChanges);
    const QString signatures =
        s.signatureChanges == 0 ? QCoreApplication::translate("TempoMapSummary", "no time-signature change")
        : s.signatureChanges == 1
            ? QCoreApplication::translate("TempoMapSummary", "1 time-signature change")
            : QCoreApplication::translate("TempoMapSummary", "%1 time-signature changes").arg(s.signatureChanges);
    const QString bars = s.bars == 1 ? QCoreApplication::translate("TempoMapSummary", "1 bar")
                                     : QCoreApplication::translate("TempoMapSummary", "%1 bars").arg(s.bars);
    const QString low = QString::fromStdString(tempoText(s.minTempo));
    // A single tempo shows as one value, e.g. "120 BPM". Otherwise minimum and maximum are joined
    // by an en dash, e.g. "96–140 BPM".
    const QString range = s.minTempo == s.maxTempo ? QCoreApplication::translate("TempoMapSummary", "%1 BPM").arg(low)
                                                   : QCoreApplication::translate("TempoMapSummary", "%1\u2013%2 BPM")
                                                         .arg(low, QString::fromStdString(tempoText(s.maxTempo)));
    return QStringLiteral("%1, %2, %3, %4").arg(tempos, signatures, bars, range);
}

} // namespace tempolor::tempomap
