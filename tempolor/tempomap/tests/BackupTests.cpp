#include "tempolor/tempomap/TempoMapImage.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tempolor;
using namespace tempolor::tempomap;

namespace {
std::array<const TempoSlotModel*, 9> in(const std::array<TempoSlot, 9>& s)
{
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &s[i];
    return p;
}
std::array<TempoSlotModel*, 9> out(std::array<TempoSlot, 9>& s)
{
    std::array<TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &s[i];
    return p;
}
} // namespace

TEST(TempoMapBackup, SavingAllEmptyCreatesNoFile)
{
    QTemporaryDir dir;
    std::array<TempoSlot, 9> s;
    TempoMapImage image;
    image.encode(in(s));
    EXPECT_FALSE(image.saveToFile(dir.filePath("b.tpl")));
    EXPECT_FALSE(QFile::exists(dir.filePath("b.tpl")));
}

TEST(TempoMapBackup, RoundTripRestoresAllNineSlots)
{
    QTemporaryDir dir;
    std::array<TempoSlot, 9> s;
    for (int i = 0; i < 9; ++i) {
        std::vector<TempoMapItem> items;
        for (int k = 0; k <= i; ++k)
            items.push_back(TempoMapItem::make(static_cast<unsigned>(2 + k % 5), 2, static_cast<unsigned>(k + 1),
                                               static_cast<uint16_t>(6000 + 100 * i)));
        s[i].setItems(items);
        s[i].setNameText(QStringLiteral("Song number %1 with a long name").arg(i));
        s[i].setLoop(i % 2 == 0);
        s[i].setCountIn(i % 9);
    }
    TempoMapImage image;
    image.encode(in(s));
    const QString path = dir.filePath("all.tpl");
    ASSERT_TRUE(image.saveToFile(path));
    EXPECT_EQ(QFile(path).size(), 224 + 4 * 45);

    TempoMapImage loaded;
    loaded.loadFromFile(path);
    ASSERT_TRUE(loaded.hasData());
    std::array<TempoSlot, 9> t;
    loaded.applyToSlots(out(t));
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t[i].items(), s[i].items());
        EXPECT_EQ(t[i].nameText(), s[i].nameText().left(16));
        EXPECT_EQ(t[i].loop(), s[i].loop());
        EXPECT_EQ(t[i].countIn(), s[i].countIn());
    }
}

TEST(TempoMapBackup, LoadOneSlotTakesTheFirstNonEmptyEntry)
{
    QTemporaryDir dir;
    std::array<TempoSlot, 9> s;
    s[3].setItems({TempoMapItem::make(4, 2, 8, 12000), TempoMapItem::make(3, 2, 2, 12000)});
    s[3].setNameText(QStringLiteral("Fourth"));
    s[5].setItems({TempoMapItem::make(6, 3, 1, 12000)});
    TempoMapImage image;
    image.encode(in(s));
    const QString path = dir.filePath("one.tpl");
    ASSERT_TRUE(image.saveToFile(path));

    TempoMapImage loaded;
    loaded.loadFromFile(path);
    TempoSlot chosen;
    chosen.setFlags(0x84);
    bool found = false;
    EXPECT_TRUE(loaded.loadIntoSlot(chosen, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(chosen.items(), s[3].items());
    EXPECT_EQ(chosen.nameText(), QStringLiteral("Fourth"));
    EXPECT_TRUE(chosen.loop()); // loop and count-in unchanged
    EXPECT_EQ(chosen.countIn(), 4);
}

TEST(TempoMapBackup, UnreadableFilesLeaveNoData)
{
    QTemporaryDir dir;
    TempoMapImage image;
    image.loadFromFile(dir.filePath("missing.tpl"));
    EXPECT_FALSE(image.hasData());
    QFile f(dir.filePath("junk.tpl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a tempo map at all");
    f.close();
    image.loadFromFile(dir.filePath("junk.tpl"));
    EXPECT_FALSE(image.hasData());
}
