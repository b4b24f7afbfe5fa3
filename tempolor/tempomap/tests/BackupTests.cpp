/*
 * Tests TempoMapImage as a backup file: encoding nine slots, saving, loading back, restoring all
 * slots or just one, and rejecting unreadable files. The helpers in and out build the pointer
 * arrays that encode and applyToSlots take from nine TempoSlot objects. The last two tests run the
 * write in a forked child with a file-size limit. They check that a failed write leaves an earlier
 * backup intact, leaves no temporary file behind, and reports an error.
 */
#include "tempolor/tempomap/TempoMapImage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tempolor;
using namespace tempolor::tempomap;

namespace {
// The returned pointers point into s, so s must outlive every use of the array.
std::array<const TempoSlotModel*, 9> in(const std::array<TempoSlot, 9>& s)
{
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &s[i];
    return p;
}
// Same as in, but writable, for applyToSlots to fill s.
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
    // An image of nine empty slots is not written: saveToFile returns false and no file appears.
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
        // The names exceed 16 characters; only their first 16 come back after loading.
        s[i].setNameText(QStringLiteral("Song number %1 with a long name").arg(i));
        s[i].setLoop(i % 2 == 0);
        s[i].setCountIn(i % 9);
    }
    TempoMapImage image;
    image.encode(in(s));
    const QString path = dir.filePath("all.tpl");
    ASSERT_TRUE(image.saveToFile(path));
    // A fixed 224 bytes plus 4 bytes per item: 1+2+…+9 = 45 items give 404 bytes.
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
    // 0x84 sets the loop bit (7) and a count-in of 4 (bits 6-0); loadIntoSlot must not change
    // these.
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
    // A missing file and a file of plain text both leave hasData false.
    image.loadFromFile(dir.filePath("missing.tpl"));
    EXPECT_FALSE(image.hasData());
    QFile f(dir.filePath("junk.tpl"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a tempo map at all");
    f.close();
    image.loadFromFile(dir.filePath("junk.tpl"));
    EXPECT_FALSE(image.hasData());
}

namespace {

// Runs `body` in a child whose files may grow to `bytes` at most, as on a
// full disk: a longer write fails with EFBIG instead of ending the process.
int withFileSizeLimit(rlim_t bytes, const std::function<int()>& body)
{
    // Only the child gets the limit, so the test process itself can still write freely.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(100);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit code 100 means the limit could not be set, and 101 means the child did not exit
    // normally; both differ from the 0, 1 and 2 the bodies return.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

std::array<TempoSlot, 9> slotsWithItems(int perSlot)
{
    std::array<TempoSlot, 9> s;
    for (auto& slot : s) {
        // perSlot identical one-bar items at 12000 hundredths; more items per slot make a larger
        // image.
        std::vector<TempoMapItem> items(static_cast<size_t>(perSlot), TempoMapItem::make(4, 4, 1, 12000));
        slot.setItems(items);
    }
    return s;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // An unreadable file reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The fault as users met it: a backup saved over an earlier one on a full
// disk left the earlier one truncated.
TEST(TempoMapBackup, FailedSaveLeavesTheEarlierBackupWholeAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.tpl");
    auto small = slotsWithItems(1);
    TempoMapImage earlier;
    earlier.encode(in(small));
    ASSERT_TRUE(earlier.saveToFile(path));
    const QByteArray before = contentsOf(path);

    auto large = slotsWithItems(20);
    // The limit equals the earlier file's size, so the larger image cannot be written whole, not
    // even to a temporary file.
    const int code = withFileSizeLimit(static_cast<rlim_t>(before.size()), [&] {
        TempoMapImage image;
        image.encode(in(large));
        QString error;
        if (image.saveToFile(path, &error))
            return 1;
        // 0 means the save failed with a size message, 1 means it wrongly succeeded, and 2 means
        // it failed with a different message.
        return error.contains(QStringLiteral("too large")) ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
    // A byte-for-byte match shows the earlier backup was neither truncated nor replaced.
    EXPECT_EQ(contentsOf(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.tpl")}) << "no temporary left";
}

// The fault as users met it: a full /tmp sent a truncated tempo map.
TEST(TempoMapImage, TemporaryFileThatCannotBeWrittenWholeIsNotKept)
{
    auto large = slotsWithItems(20);
    // 100 bytes is below even the fixed 224 bytes of an image, so the write must fail.
    const int code = withFileSizeLimit(100, [&] {
        TempoMapImage image;
        image.encode(in(large));
        QString error;
        if (image.writeToTemporaryFile(&error))
            return 1;
        // Passes only if the write failed, no temporary file name is kept, and an error was given.
        return image.temporaryFileName().isEmpty() && !error.isEmpty() ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}
