/*
 * Maps the reply's "type" texts to update record classes and back, gives each kind a screen name
 * and a number, and checks that an image's bytes form a BMP file whose size matches its header.
 */
#include "online/UpdateRecords.h"

#include <cstring>

namespace online {

std::unique_ptr<CQuorvaneUpdate> makeUpdateForType(const char* typeText)
{
    // The comparisons are exact and case-sensitive, so "Firmware" or "tempo-map" gives nullptr and
    // the reader skips that element.
    if (std::strcmp(typeText, "firmware") == 0)
        return std::make_unique<CQuorvaneFirmwareUpdate>();
    if (std::strcmp(typeText, "config") == 0)
        return std::make_unique<CQuorvaneConfigUpdate>();
    if (std::strcmp(typeText, "notice") == 0)
        return std::make_unique<CQuorvaneNoticeUpdate>();
    if (std::strcmp(typeText, "tempo map") == 0)
        return std::make_unique<CQuorvaneTempoMapUpdate>();
    return nullptr;
}

const char* updateDisplayName(const CQuorvaneUpdate& update)
{
    switch (update.kind()) {
    case UpdateKind::Firmware:
        return "Firmware";
    case UpdateKind::Config:
        return "Configuration";
    default:
        return "";
    }
}

const char* updateTypeText(const CQuorvaneUpdate& update)
{
    // Each text here is the one makeUpdateForType accepts for the same kind, so a record's type
    // round-trips.
    switch (update.kind()) {
    case UpdateKind::Firmware:
        return "firmware";
    case UpdateKind::Config:
        return "config";
    case UpdateKind::Notice:
        return "notice";
    case UpdateKind::TempoMap:
        return "tempo map";
    }
    return "";
}

int updateKindNumber(const CQuorvaneUpdate& update)
{
    switch (update.kind()) {
    case UpdateKind::Firmware:
        return 2;
    case UpdateKind::Config:
        return 1;
    default:
        return 0;
    }
}

BitmapView bitmapView(const CImageContainer& image)
{
    const Bytes& b = image.bytes;
    // The file needs at least 14 bytes, "BM" first, and a little-endian size at bytes 2 to 5 equal
    // to the byte count. A 15-byte file with 15 there gives a 1-byte view at offset 14; a file of
    // exactly 14 bytes gives a true view of size 0.
    if (b.size() <= 13 || b[0] != 'B' || b[1] != 'M')
        return {};
    const uint32_t declared = static_cast<uint32_t>(b[2]) | static_cast<uint32_t>(b[3]) << 8 |
                              static_cast<uint32_t>(b[4]) << 16 | static_cast<uint32_t>(b[5]) << 24;
    if (declared != b.size())
        return {};
    return {b.data() + 14, b.size() - 14, b.data(), b.size()};
}

} // namespace online
