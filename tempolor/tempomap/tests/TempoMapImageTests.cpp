/*
 * Tests the TPL image that holds nine tempo slots. Encoding gives a fixed header, one directory
 * entry per slot with offset, length, name and flags, followed by the items' bytes. The tests
 * cover item bytes, directory layout, temporary files, a round trip through a TransferBuffer,
 * reading a version-1 header and rejecting malformed input. Reading back and applying the image to
 * nine slots is expected to restore items, names, loop and count-in.
 */
#include "tempolor/common/TransferBuffer.h"
#include "tempolor/tempomap/TempoMapImage.h"

#include <QFile>
#include <gtest/gtest.h>
#include <memory>

using namespace tempolor;
using namespace tempolor::tempomap;

namespace {

struct Slots {
    std::array<TempoSlot, 9> slot;
    // Read-only pointers for encode(), writable ones for applyToSlots(). Both point into the same
    // nine slots.
    std::array<const TempoSlotModel*, 9> in() const
    {
        std::array<const TempoSlotModel*, 9> p{};
        for (int i = 0; i < 9; ++i)
            p[i] = &slot[i];
        return p;
    }
    std::array<TempoSlotModel*, 9> out()
    {
        std::array<TempoSlotModel*, 9> p{};
        for (int i = 0; i < 9; ++i)
            p[i] = &slot[i];
        return p;
    }
};

// Little-endian 16-bit read from the version-2 header, as used for directory offsets and lengths.
uint16_t u16(const std::array<uint8_t, 224>& h, int at)
{
    return static_cast<uint16_t>(h[at] | h[at + 1] << 8);
}

} // namespace

TEST(TempoMapItem, Encoding)
{
    const auto item = TempoMapItem::make(4, 2, 8, 12000);
    // Byte 0x42 packs numerator 4 and exponent 2, then bars 8, then tempo 12000 (0x2EE0) low byte
    // first. value() reads the same four bytes as one little-endian word.
    EXPECT_EQ(item.hex(), QStringLiteral("42 08 E0 2E"));
    EXPECT_EQ(item.value(), 0x2EE00842u);
    EXPECT_EQ(item.readable(), QStringLiteral("8 bars of 4/4 at 120.00 BPM"));
}

TEST(TempoMapImage, NineEmptySlots)
{
    Slots s;
    TempoMapImage image;
    image.encode(s.in());
    EXPECT_EQ(image.dataLength(), 0u);
    // The header is 8 bytes plus nine 24-byte entries: 8 + 9 × 24 = 224. With no items nothing
    // follows it.
    EXPECT_EQ(image.totalLength(), 224);
    // With no data, no temporary file is written and its name stays empty.
    EXPECT_FALSE(image.writeToTemporaryFile());
    EXPECT_TRUE(image.temporaryFileName().isEmpty());
    EXPECT_EQ(image.headerV2()[6], 9);
}

TEST(TempoMapImage, DirectoryEntriesTable)
{
    Slots s;
    s.slot[0].setItems({TempoMapItem::make(4, 2, 8, 12000), TempoMapItem::make(3, 2, 4, 9000)});
    s.slot[2].setItems({TempoMapItem::make(6, 3, 2, 14000)});
    s.slot[2].setNameText(QStringLiteral("Twenty characters!!"));
    s.slot[2].setLoop(true);
    s.slot[2].setCountIn(3);
    TempoMapImage image;
    image.encode(s.in());
    const auto& h = image.headerV2();
    struct Row {
        int slot, offset, length;
    };
    // Offsets and lengths are in bytes, 4 per item: slot 0's two items fill 0..7 and slot 2's
    // single item starts at 8. Empty slots read offset 0, length 0.
    for (const Row r : {Row{0, 0, 8}, Row{1, 0, 0}, Row{2, 8, 4}, Row{3, 0, 0}, Row{8, 0, 0}}) {
        EXPECT_EQ(u16(h, 8 + 24 * r.slot), r.offset) << r.slot;
        EXPECT_EQ(u16(h, 8 + 24 * r.slot + 2), r.length) << r.slot;
    }
    EXPECT_EQ(image.totalLength(), 236);
    // Flags sit 20 bytes into an entry: the top bit is the loop and the low bits the count-in.
    EXPECT_EQ(h[8 + 24 * 2 + 20], 0x83); // loop on, count-in 3
    // The name field is 16 bytes from entry offset 4, so a 19-character name is cut to 16 with no
    // terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&h[8 + 48 + 4]), 16), "Twenty character"); // no terminator
    EXPECT_EQ(image.data().size(), 12u);
    // Byte 8 of the data is the first byte of slot 2's item: numerator 6 and exponent 3 packed as
    // 0x63.
    EXPECT_EQ(image.data()[8], 0x63);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.data()), 3), "TPL");
    EXPECT_EQ(h[3], 2);
}

TEST(TempoMapImage, TemporaryFileHoldsHeaderAndData)
{
    Slots s;
    s.slot[4].setItems({TempoMapItem::make(4, 2, 8, 12000)});
    TempoMapImage image;
    image.encode(s.in());
    ASSERT_TRUE(image.writeToTemporaryFile());
    QFile f(image.temporaryFileName());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // 224 header bytes plus one 4-byte item.
    EXPECT_EQ(bytes.size(), 228);
    EXPECT_EQ(bytes, image.bytes());
    auto other = std::make_unique<TempoMapImage>(); // releasing an image removes its file
    other->encode(s.in());
    ASSERT_TRUE(other->writeToTemporaryFile());
    const QString otherName = other->temporaryFileName();
    EXPECT_TRUE(QFile::exists(otherName));
    // Destroying the image must delete its temporary file.
    other.reset();
    EXPECT_FALSE(QFile::exists(otherName));
}

TEST(TempoMapImage, Version2RoundTripThroughABuffer)
{
    Slots s;
    s.slot[1].setItems({TempoMapItem::make(4, 2, 8, 12000)});
    s.slot[1].setNameText(QStringLiteral("Intro"));
    // 0x85: loop on, count-in 5.
    s.slot[1].setFlags(0x85);
    s.slot[7].setItems({TempoMapItem::make(5, 3, 255, 6500), TempoMapItem::make(5, 3, 1, 6500)});
    TempoMapImage image;
    image.encode(s.in());
    TransferBuffer buffer;
    const QByteArray bytes = image.bytes();
    buffer.append(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<size_t>(bytes.size()));

    TempoMapImage back;
    back.readFromBuffer(buffer);
    ASSERT_TRUE(back.hasData());
    EXPECT_EQ(back.version(), 2);
    Slots t;
    // Slot 3 starts with an item and flags, and the image gives it none, so the loop below also
    // checks that applying clears what an empty entry does not hold.
    t.slot[3].setItems({TempoMapItem::make(1, 1, 1, 1)}); // every slot is overwritten
    t.slot[3].setFlags(0x81);
    back.applyToSlots(t.out());
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t.slot[i].items(), s.slot[i].items()) << i;
        EXPECT_EQ(t.slot[i].nameText(), s.slot[i].nameText()) << i;
        EXPECT_EQ(t.slot[i].loop(), s.slot[i].loop()) << i;
        EXPECT_EQ(t.slot[i].countIn(), s.slot[i].countIn()) << i;
    }
}

std::vector<uint8_t> version1Image()
{
    // A version-1 header is 8 + 9 × 20 = 188 bytes. Its entries have offset, length and name, but
    // no flags byte.
    std::vector<uint8_t> v(188, 0);
    v[0] = 'T';
    v[1] = 'P';
    v[2] = 'L';
    v[3] = 1;
    v[6] = 9;
    // slot 3: offset 0, length 8, name "Old"
    v[8 + 20 * 3 + 2] = 8;
    v[8 + 20 * 3 + 4] = 'O';
    v[8 + 20 * 3 + 5] = 'l';
    v[8 + 20 * 3 + 6] = 'd';
    for (uint8_t b : {0x42, 0x08, 0xE0, 0x2E, 0x32, 0x04, 0xE0, 0x2E})
        v.push_back(b);
    return v;
}

TEST(TempoMapImage, Version1KeepsLoopAndCountIn)
{
    const auto v1 = version1Image();
    TempoMapImage image;
    image.readFromBytes(v1.data(), v1.size());
    ASSERT_TRUE(image.hasData());
    EXPECT_EQ(image.version(), 1);
    Slots t;
    // Version 1 has no flags, so applying it leaves each slot's own loop and count-in: 0x82 gives
    // loop and count-in 2, and 0x05 gives count-in 5 without loop.
    t.slot[3].setFlags(0x82);
    t.slot[0].setFlags(0x05);
    image.applyToSlots(t.out());
    EXPECT_EQ(t.slot[3].items().size(), 2u);
    EXPECT_EQ(t.slot[3].nameText(), QStringLiteral("Old"));
    EXPECT_TRUE(t.slot[3].loop());
    EXPECT_EQ(t.slot[3].countIn(), 2);
    EXPECT_EQ(t.slot[0].countIn(), 5);
    // the version-2 header is filled from it
    EXPECT_EQ(u16(image.headerV2(), 8 + 24 * 3 + 2), 8);
    // The converted entry keeps length 8 at slot 3, and its flags byte is 0.
    EXPECT_EQ(image.headerV2()[8 + 24 * 3 + 20], 0);
}

struct BadImage {
    const char* name;
    std::vector<uint8_t> bytes;
};

TEST(TempoMapImage, ImagesWithoutDataTable)
{
    auto v1 = version1Image();
    std::vector<uint8_t> v3 = v1;
    v3[3] = 3;
    // Each case is refused: no bytes, a header one byte short for its version, or an unknown
    // version number.
    const std::vector<BadImage> cases = {
        {"empty", {}},
        {"version 1 shorter than 188", std::vector<uint8_t>(v1.begin(), v1.begin() + 187)},
        {"version 2 shorter than 224",
         [] {
             std::vector<uint8_t> v(223, 0);
             v[3] = 2;
             return v;
         }()},
        {"version 3", v3},
    };
    for (const auto& c : cases) {
        TempoMapImage image;
        image.readFromBytes(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(image.hasData()) << c.name;
    }
}

TEST(TempoMapImage, EntriesPointingOutsideTheDataAreCut)
{
    std::vector<uint8_t> v(224, 0);
    v[3] = 2;
    v[8] = 2;     // offset 2
    // Offset 2 with length 255 against only 10 data bytes: the entry is cut to the 8 bytes that
    // exist, which is two items.
    v[10] = 0xFF; // length 255
    for (int i = 0; i < 10; ++i)
        v.push_back(static_cast<uint8_t>(i));
    TempoMapImage image;
    image.readFromBytes(v.data(), v.size());
    Slots t;
    image.applyToSlots(t.out());
    EXPECT_EQ(t.slot[0].items().size(), 2u); // bytes 2..9
}
