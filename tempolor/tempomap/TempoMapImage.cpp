/*
 * Holds a tempo-map backup image: a header with one directory entry per slot, followed by a data
 * area of 4-byte tempo-map items. encode builds the image from slots. readFromBytes and
 * loadFromFile parse version-1 or version-2 bytes, copying a version-1 header into the version-2
 * one while entries() still reads the original. applyToSlots and loadIntoSlot copy items back into
 * slots. bytes() gives the version-2 header plus data, which saveToFile and writeToTemporaryFile
 * write out; 16-bit fields are little-endian, and entry offsets count from the start of the data
 * area.
 */
#include "tempolor/tempomap/TempoMapImage.h"

#include "base/ByteOrder.h"
#include "platform/paths/DurableFile.h"
#include "tempolor/common/Log.h"
#include "tempolor/common/TransferBuffer.h"

#include <QFile>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

namespace tempolor::tempomap {

namespace {
// Backups are the user's own documents.
constexpr mode_t kBackupFileMode = 0644;

void put16(uint8_t* p, unsigned v)
{
    base::writeLe16(p, static_cast<uint16_t>(v));
}

// A name may fill all kNameBytes with no terminating zero, so the scan also stops at the field's
// end.
QByteArray nameFrom(const uint8_t* p)
{
    int n = 0;
    while (n < TempoMapImage::kNameBytes && p[n] != 0)
        ++n;
    return QByteArray(reinterpret_cast<const char*>(p), n);
}
} // namespace

TempoMapImage::TempoMapImage()
{
    // Default: magic, version 2, a total length equal to the bare header (no data) and the slot
    // count; the version-1 header gets only magic and version.
    std::memcpy(m_headerV2.data(), "TPL", 3);
    m_headerV2[3] = 2;
    put16(&m_headerV2[4], kHeaderV2);
    m_headerV2[6] = kSlots;
    std::memcpy(m_headerV1.data(), "TPL", 3);
    m_headerV1[3] = 1;
}

TempoMapImage::~TempoMapImage() = default; // the temporary file removes itself

void TempoMapImage::clearData()
{
    m_data.clear();
    m_dataLength = 0;
}

void TempoMapImage::encode(std::span<const TempoSlotModel* const> slotList)
{
    clearData();
    m_version = 2;
    // Zeroed first so that absent slots keep empty names, zero flags and zero offsets.
    m_headerV2.fill(0);
    std::memcpy(m_headerV2.data(), "TPL", 3);
    m_headerV2[3] = 2;

    std::vector<std::vector<TempoMapItem>> items(kSlots);
    size_t dataLength = 0;
    for (int i = 0; i < kSlots; ++i) {
        // Entry layout: offset at 0, length at 2, name at 4, flags at 20.
        uint8_t* entry = &m_headerV2[8 + kEntryV2 * i];
        const TempoSlotModel* slot = i < static_cast<int>(slotList.size()) ? slotList[i] : nullptr;
        if (!slot)
            continue;
        // 8-bit text: Latin-1; characters outside it become '?'.
        const QByteArray name = slot->nameText().toLatin1();
        // At most kNameBytes are copied, with no terminator; shorter names are zero-padded by the
        // earlier fill.
        std::memcpy(entry + 4, name.constData(), std::min<qsizetype>(name.size(), kNameBytes));
        // Bit 7 is loop, the low 7 bits count-in: loop with count-in 2 gives 0x82.
        entry[20] = static_cast<uint8_t>((slot->loop() ? 0x80 : 0) | (slot->countIn() & 0x7F));
        items[i] = slot->items();
        dataLength += 4 * items[i].size();
    }
    m_data.assign(dataLength, 0);
    m_dataLength = dataLength;
    // The total length covers header and data.
    put16(&m_headerV2[4], static_cast<unsigned>(dataLength + kHeaderV2));

    // Second pass: data is laid out back to back in slot order. With 3, 0 and 2 items, slot 0 gets
    // offset 0 length 12, slot 1 offset 0 length 0, and slot 2 offset 12 length 8.
    size_t offset = 0;
    for (int i = 0; i < kSlots; ++i) {
        uint8_t* entry = &m_headerV2[8 + kEntryV2 * i];
        if (items[i].empty()) {
            put16(entry, 0);
            put16(entry + 2, 0);
            continue;
        }
        put16(entry, static_cast<unsigned>(offset));
        put16(entry + 2, static_cast<unsigned>(4 * items[i].size()));
        for (const TempoMapItem& item : items[i]) {
            std::memcpy(&m_data[offset], item.bytes.data(), 4);
            offset += 4;
        }
    }
    // Set again because fill(0) cleared it.
    m_headerV2[6] = kSlots;
}

bool TempoMapImage::writeToTemporaryFile(QString* error)
{
    // No data: returns false and leaves any earlier temporary file in place.
    if (m_dataLength == 0)
        return false;
    // Replacing an earlier QTemporaryFile deletes it.
    m_temp = std::make_unique<QTemporaryFile>();
    const QByteArray all = bytes();
    const bool written = m_temp->open() && m_temp->write(all) == all.size() && m_temp->flush();
    if (!written) {
        // A part of a map must never reach the device.
        if (error)
            *error = m_temp->errorString();
        // Dropping the file deletes what was written and makes temporaryFileName() empty.
        m_temp.reset();
        return false;
    }
    // Rewound so that reading through m_temp starts at the header.
    m_temp->seek(0);
    return true;
}

QString TempoMapImage::temporaryFileName() const
{
    return m_temp ? m_temp->fileName() : QString();
}

void TempoMapImage::readFromBuffer(const TransferBuffer& buffer)
{
    readFromBytes(buffer.data(), buffer.size());
}

void TempoMapImage::readFromBytes(const uint8_t* bytes, size_t size)
{
    clearData();
    // Too short, or an unknown version: the image stays without data and m_version is unchanged.
    if (size < 4)
        return;
    // The version byte follows the 3-byte magic.
    const int version = bytes[3];
    if (version == 1) {
        if (size < static_cast<size_t>(kHeaderV1))
            return;
        m_version = 1;
        std::memcpy(m_headerV1.data(), bytes, kHeaderV1);
        // The version-2 header is filled from it: offsets, lengths, names;
        // flags 0; number of slotList from offset 6.
        m_headerV2.fill(0);
        std::memcpy(m_headerV2.data(), "TPL", 3);
        m_headerV2[3] = 2;
        m_headerV2[6] = m_headerV1[6];
        for (int i = 0; i < kSlots; ++i)
            std::memcpy(&m_headerV2[8 + kEntryV2 * i], &m_headerV1[8 + kEntryV1 * i], kEntryV1);
        m_data.assign(bytes + kHeaderV1, bytes + size);
        // Recomputed from the data size and the version-2 header size.
        put16(&m_headerV2[4], static_cast<unsigned>(m_data.size() + kHeaderV2));
    } else if (version == 2) {
        if (size < static_cast<size_t>(kHeaderV2))
            return;
        m_version = 2;
        std::memcpy(m_headerV2.data(), bytes, kHeaderV2);
        m_data.assign(bytes + kHeaderV2, bytes + size);
    } else {
        return;
    }
    // The data length is everything after the header, whatever the header's total length says.
    m_dataLength = m_data.size();
}

uint16_t TempoMapImage::totalLength() const
{
    return base::readLe16(&m_headerV2[4]);
}

std::vector<TempoMapImage::Entry> TempoMapImage::entries() const
{
    std::vector<Entry> out;
    for (int i = 0; i < kSlots; ++i) {
        Entry e;
        // Version-1 entries have no flags byte, so flags keep Entry's default.
        if (m_version == 1) {
            const uint8_t* p = &m_headerV1[8 + kEntryV1 * i];
            e.offset = base::readLe16(p);
            e.length = base::readLe16(p + 2);
            e.name = nameFrom(p + 4);
        } else {
            const uint8_t* p = &m_headerV2[8 + kEntryV2 * i];
            e.offset = base::readLe16(p);
            e.length = base::readLe16(p + 2);
            e.name = nameFrom(p + 4);
            e.flags = p[20];
        }
        out.push_back(e);
    }
    return out;
}

QByteArray TempoMapImage::bytes() const
{
    QByteArray out(reinterpret_cast<const char*>(m_headerV2.data()), kHeaderV2);
    out.append(reinterpret_cast<const char*>(m_data.data()), static_cast<qsizetype>(m_dataLength));
    return out;
}

std::vector<TempoMapItem> TempoMapImage::itemsOf(const Entry& e) const
{
    std::vector<TempoMapItem> items;
    const size_t begin = e.offset;
    // Clamped to the data area, and a tail shorter than 4 bytes is dropped: offset 8 and length 10
    // with 16 data bytes read items at 8 and 12 only.
    const size_t end = std::min<size_t>(begin + e.length, m_dataLength);
    for (size_t p = begin; p + 4 <= end; p += 4)
        items.push_back(TempoMapItem::fromBytes(&m_data[p]));
    return items;
}

void TempoMapImage::applyToSlots(std::span<TempoSlotModel* const> slotList) const
{
    const std::vector<Entry> dir = entries();
    // Slots past kSlots or past the list are left untouched; null pointers are skipped.
    for (int i = 0; i < kSlots && i < static_cast<int>(slotList.size()); ++i) {
        TempoSlotModel* slot = slotList[i];
        if (!slot)
            continue;
        const Entry& e = dir[i];
        std::vector<TempoMapItem> items = itemsOf(e);
        // Set even when the entry is empty, which clears the slot.
        slot->setItems(items);
        slot->setNameText(QString::fromLatin1(e.name));
        // Only version 2 carries flags; a version-1 image leaves the slot's flags as they were.
        if (m_version == 2)
            slot->setFlags(e.flags);
        if (!items.empty())
            logListing(items);
    }
}

bool TempoMapImage::loadIntoSlot(TempoSlotModel& slot, bool* found) const
{
    if (found)
        *found = false;
    if (!hasData())
        return false;
    // Takes the first entry with data and stops, without applying flags. If the image has data but
    // no such entry, the slot is unchanged and the result is still true.
    for (const Entry& e : entries()) {
        if (e.length == 0)
            continue;
        slot.setItems(itemsOf(e));
        slot.setNameText(QString::fromLatin1(e.name));
        if (found)
            *found = true;
        break;
    }
    return true;
}

bool TempoMapImage::saveToFile(const QString& path, QString* error) const
{
    if (m_dataLength == 0)
        return false;
    const QByteArray all = bytes();
    // A nonzero result is an errno value, which strerror turns into text; 0 means success.
    const int failure = platform::replaceFileDurably(QFile::encodeName(path).toStdString(),
                                                     std::string_view(all.constData(), static_cast<size_t>(all.size())),
                                                     kBackupFileMode);
    if (failure && error)
        *error = QString::fromLocal8Bit(std::strerror(failure));
    return failure == 0;
}

void TempoMapImage::loadFromFile(const QString& path)
{
    clearData();
    QFile file(path);
    // If the file can't be opened or is over 1 MiB, the image stays without data.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Backups are small (16-bit total length); refuse anything absurd.
    if (file.size() > (1 << 20))
        return;
    const QByteArray all = file.readAll();
    readFromBytes(reinterpret_cast<const uint8_t*>(all.constData()), static_cast<size_t>(all.size()));
}

void TempoMapImage::logListing(const std::vector<TempoMapItem>& items)
{
    // Nothing is formatted when tracing is off.
    if (!base::traceEnabled())
        return;
    TLOG << "******************** TEMPO MAP ************************";
    for (const TempoMapItem& item : items)
        TLOG << "Tempo " << item.tempo() / 100.0 << " TimeSig " << item.numerator() << "/" << item.denominator()
             << " Repeats " << item.bars();
    TLOG << "********************    END    ************************";
}

} // namespace tempolor::tempomap
