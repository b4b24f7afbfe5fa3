#pragma once
// TempoMapImage: the nine-slot tempo-map image, the unit
// of sync, download and backup.
#include "tempolor/tempomap/TempoMapItem.h"
#include "tempolor/tempomap/TempoSlotModel.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class QTemporaryFile;

namespace tempolor {
class TransferBuffer;
}

namespace tempolor::tempomap {

class TempoMapImage {
public:
    static constexpr int kSlots = 9;
    static constexpr int kHeaderV2 = 224;
    static constexpr int kHeaderV1 = 188;
    static constexpr int kEntryV2 = 24;
    static constexpr int kEntryV1 = 20;
    static constexpr int kNameBytes = 16;

    struct Entry {
        uint16_t offset = 0;
        uint16_t length = 0;
        QByteArray name;   // up to the first zero byte, at most 16 bytes
        uint8_t flags = 0; // version 2 only
    };

    TempoMapImage();
    ~TempoMapImage();
    TempoMapImage(const TempoMapImage&) = delete;
    TempoMapImage& operator=(const TempoMapImage&) = delete;

    // Builds the version-2 image from the nine slots (null slots count as empty).
    void encode(std::span<const TempoSlotModel* const> slotList);
    // Writes header and data to a new temporary file; false (and nothing
    // written) when there are no items. A write that fails (a full disk)
    // leaves no temporary file and sets *error to the system's reason.
    bool writeToTemporaryFile(QString* error = nullptr);
    QString temporaryFileName() const;

    // An image received from the device or any bytes.
    void readFromBuffer(const TransferBuffer& buffer);
    void readFromBytes(const uint8_t* bytes, size_t size);

    // Backup files. The backup is whole or not there: it is written beside
    // the path, flushed and renamed over it, so a failure (with the reason
    // in *error) leaves an earlier file at the path as it was.
    bool saveToFile(const QString& path, QString* error = nullptr) const;
    void loadFromFile(const QString& path);

    int version() const { return m_version; }
    bool hasData() const { return m_dataLength > 0; }
    size_t dataLength() const { return m_dataLength; }
    const std::vector<uint8_t>& data() const { return m_data; }
    uint16_t totalLength() const; // header field at offset 4 (version 2)
    const std::array<uint8_t, kHeaderV2>& headerV2() const { return m_headerV2; }
    std::vector<Entry> entries() const; // directory of the version last read (or encoded)
    // The whole version-2 image: header then data.
    QByteArray bytes() const;

    // For each slot: items at the entry's offset and length, name; version
    // 2 also sets loop and count-in. Items outside the data part are dropped.
    void applyToSlots(std::span<TempoSlotModel* const> slotList) const;
    // Items of one directory entry (bounded by the data part).
    std::vector<TempoMapItem> itemsOf(const Entry& e) const;

    // Loading one slot from a backup: the first entry with a non-zero length
    // replaces the slot's items and name. Returns whether the image has data;
    // *found tells whether an entry was found.
    bool loadIntoSlot(TempoSlotModel& slot, bool* found = nullptr) const;

    // Debug listing of the image.
    static void logListing(const std::vector<TempoMapItem>& items);

private:
    void clearData();

    std::array<uint8_t, kHeaderV2> m_headerV2{};
    std::array<uint8_t, kHeaderV1> m_headerV1{};
    int m_version = 2;
    std::vector<uint8_t> m_data;
    size_t m_dataLength = 0;
    std::unique_ptr<QTemporaryFile> m_temp;
};

} // namespace tempolor::tempomap
