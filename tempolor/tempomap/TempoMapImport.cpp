#include "tempolor/tempomap/TempoMapImport.h"

#include "tempolor/common/Log.h"
#include "tempolor/tempomap/MidiFileIn.h"
#include "tempolor/tempomap/TempoMapImage.h"

#include <cmath>

// How the conversion treats what a file may leave open:
// - Before any time-signature event the bar is 4/16 (numerator 4, exponent
//   4, one quarter note), not the file standard's 4/4.
// - A bar length of 0 ticks (numerator 0, or a division too small for the
//   time signature) is never divided by: while no ticks have passed under
//   it nothing happens; once ticks pass under it the file gives no tempo
//   map ("bar length of 0 ticks").
// - Time-code (SMPTE) divisions have no ticks per quarter note: no tempo map.
// - A denominator exponent above 15 (the item keeps 4 bits; 32 included)
//   or a numerator above 15 cannot be stored in an item: no tempo map. The
//   item writer's "exponent 32 halves the tempo" case is therefore never
//   reached and is not carried over.
// - The bar length and bar count are kept in 32/64 bits (16 bits would
//   wrap for long bars and long spans).
// - More items than an image can hold (its length field is 16-bit): no
//   tempo map.

namespace tempolor::tempomap {
namespace {

struct MetaView {
    uint8_t type = 0;
    const uint8_t* data = nullptr;
    uint32_t length = 0;
};

// Parses FF type VLQ data from an event's bytes.
bool metaOf(const std::vector<uint8_t>& ev, MetaView& out)
{
    if (ev.size() < 3 || ev[0] != 0xFF)
        return false;
    out.type = ev[1];
    uint32_t length = 0;
    size_t i = 2;
    for (;;) {
        if (i >= ev.size())
            return false;
        const uint8_t b = ev[i++];
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    out.data = ev.data() + i;
    out.length = static_cast<uint32_t>(ev.size() - i) < length ? static_cast<uint32_t>(ev.size() - i) : length;
    return true;
}

uint32_t microseconds(const MetaView& m)
{
    return uint32_t(m.data[0]) << 16 | uint32_t(m.data[1]) << 8 | m.data[2];
}

QString fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    TLOG << "import: " << text;
    return text;
}

} // namespace

uint16_t tempoValue(uint32_t us)
{
    if (us == 0)
        return 65535;
    const float v = 60000000.0f / static_cast<float>(us) * 100.0f;
    if (!(v < 65535.5f))
        return 65535;
    const float whole = std::floor(v);
    uint32_t r = static_cast<uint32_t>(whole);
    if (v - whole > 0.5f)
        ++r;
    return static_cast<uint16_t>(r > 65535 ? 65535 : r);
}

bool isMidiFile(const QString& path)
{
    MidiFileIn in(path.toLocal8Bit().toStdString());
    return in.isValid();
}

std::optional<std::vector<CollectedEvent>> collectTempoEvents(const QString& path, QString* reason)
{
    MidiFileIn in(path.toLocal8Bit().toStdString());
    if (!in.isValid()) {
        fail(reason, QStringLiteral("not a Standard MIDI File"));
        return std::nullopt;
    }
    std::vector<CollectedEvent> list;
    std::vector<uint8_t> ev;
    ev.reserve(64);
    uint32_t count = 0;
    for (;;) {
        const uint32_t delta = in.getNextEvent(ev, 0);
        if (ev.empty() || in.lastReadFailed())
            break;
        count += delta;
        if (ev[0] != 0xFF || ev.size() < 2)
            continue;
        const uint8_t type = ev[1];
        if (type != 0x51 && type != 0x58 && type != 0x2F)
            continue;
        MetaView m;
        if (!metaOf(ev, m))
            continue;
        if (type == 0x51) {
            if (m.length < 3) {
                fail(reason, QStringLiteral("a tempo event is shorter than 3 data bytes"));
                return std::nullopt;
            }
            const uint32_t us = microseconds(m);
            TLOG << "tempo event at: " << count << "BPM : " << (us ? 60000000u / us : 0u) << " - " << m.data[1] << " - "
                 << m.data[2];
        } else if (type == 0x58) {
            if (m.length < 4) {
                fail(reason, QStringLiteral("a time-signature event is shorter than 4 data bytes"));
                return std::nullopt;
            }
            TLOG << "time sig event at: " << count << " time sig : " << m.data[0] << "/"
                 << (m.data[1] < 32 ? (1u << m.data[1]) : 0u) << " - " << m.data[1] << " - " << m.data[2];
        }
        list.push_back(CollectedEvent{ev, count});
        count = 0;
        if (type == 0x2F)
            break;
    }
    if (list.empty()) {
        fail(reason, QStringLiteral("the first track holds no tempo, time-signature or end-of-track event"));
        return std::nullopt;
    }
    return list;
}

bool convertToTempoMap(const QString& path, const std::vector<CollectedEvent>& events, std::vector<TempoMapItem>& items,
                       QString* reason)
{
    MidiFileIn in(path.toLocal8Bit().toStdString());
    if (!in.isValid()) {
        fail(reason, QStringLiteral("not a Standard MIDI File"));
        return false;
    }
    if (in.isTimeCode()) {
        fail(reason, QStringLiteral("the file counts time in time-code frames (SMPTE division), not in beats: "
                                    "no bar length"));
        return false;
    }
    const double division = in.division();
    uint16_t tempo = 12000;
    unsigned numerator = 4;
    unsigned exponent = 4;
    std::vector<TempoMapItem> out;

    // Applies a kept event; false with a reason when it cannot be stored.
    auto apply = [&](const CollectedEvent& e, bool initial, uint32_t at) -> bool {
        MetaView m;
        if (!metaOf(e.bytes, m))
            return true;
        if (m.type == 0x51) {
            if (m.length < 3) {
                fail(reason, QStringLiteral("a tempo event is shorter than 3 data bytes"));
                return false;
            }
            tempo = tempoValue(microseconds(m));
            if (initial)
                TLOG << "initial tempo event : " << tempo;
            else
                TLOG << "tempo event at: " << at << "tempo: " << tempo;
        } else if (m.type == 0x58) {
            if (m.length < 4) {
                fail(reason, QStringLiteral("a time-signature event is shorter than 4 data bytes"));
                return false;
            }
            const unsigned nn = m.data[0];
            const unsigned dd = m.data[1];
            if (dd > 15) {
                fail(reason, QStringLiteral("time signature %1/2^%2: a denominator exponent above 15 cannot be "
                                            "stored in a tempo-map item")
                                 .arg(nn)
                                 .arg(dd));
                return false;
            }
            if (nn > 15) {
                fail(reason, QStringLiteral("time signature %1/%2: a numerator above 15 cannot be stored in a "
                                            "tempo-map item")
                                 .arg(nn)
                                 .arg(1u << dd));
                return false;
            }
            numerator = nn;
            exponent = dd;
            if (initial)
                TLOG << "initial time sig event  : " << nn << "/" << (1u << dd) << " - " << dd << " - " << m.data[2];
            else
                TLOG << "time sig event at: " << at << " time sig : " << nn << "/" << (1u << dd) << " - " << dd << " - "
                     << m.data[2];
        } else if (m.type == 0x2F && !initial) {
            TLOG << "end of track event at: " << at;
        }
        return true;
    };

    auto writeItems = [&](uint64_t bars) -> bool {
        TLOG << "write tempo map item repeat " << static_cast<unsigned long long>(bars);
        const uint64_t count = bars == 0 ? 1 : (bars + 254) / 255;
        if (out.size() + count > kMaxItems) {
            fail(reason, QStringLiteral("the tempo map needs more than %1 items").arg(kMaxItems));
            return false;
        }
        while (bars > 255) {
            out.push_back(TempoMapItem::make(numerator, exponent, 255, tempo));
            bars -= 255;
        }
        out.push_back(TempoMapItem::make(numerator, exponent, static_cast<unsigned>(bars), tempo));
        return true;
    };

    // Initial settings: the events at tick 0.
    uint32_t sum = 0;
    for (const CollectedEvent& e : events) {
        sum += e.delta;
        if (sum != 0)
            break;
        if (!apply(e, true, 0))
            return false;
    }
    TLOG << "current tick " << sum;

    uint32_t acc = 0;
    for (const CollectedEvent& e : events) {
        acc += e.delta;
        const double lengthTicks = division * 4.0 * numerator / static_cast<double>(1u << exponent);
        const uint64_t barLength = lengthTicks > 0 ? static_cast<uint64_t>(lengthTicks) : 0;
        if (barLength == 0) {
            if (acc > 0) {
                fail(reason, QStringLiteral("a bar of %1/%2 at division %3 is 0 ticks long: bars cannot be counted")
                                 .arg(numerator)
                                 .arg(1u << exponent)
                                 .arg(division));
                return false;
            }
        } else if (acc >= barLength) {
            const uint64_t bars = acc / barLength;
            TLOG << "writeMapItems repeat: " << static_cast<unsigned long long>(bars) << " time sig : " << numerator
                 << "/" << (1u << exponent) << " - " << tempo;
            if (!writeItems(bars))
                return false;
            acc -= static_cast<uint32_t>(bars * barLength);
        }
        if (!apply(e, false, acc))
            return false;
    }
    if (out.empty() && !writeItems(0))
        return false;

    TempoMapImage::logListing(out);
    if (base::traceEnabled()) {
        unsigned long long total = 0;
        for (const TempoMapItem& item : out)
            total += item.bars();
        TLOG << "Total Bars" << total;
    }
    items = std::move(out);
    return true;
}

bool importMidiFile(const QString& path, std::vector<TempoMapItem>& items, QString* reason)
{
    const auto events = collectTempoEvents(path, reason);
    if (!events)
        return false;
    return convertToTempoMap(path, *events, items, reason);
}

bool importMidiFile(const QString& path, TempoSlotModel& slot, QString* reason)
{
    std::vector<TempoMapItem> items;
    if (!importMidiFile(path, items, reason))
        return false;
    slot.setItems(items);
    return true;
}

} // namespace tempolor::tempomap
