#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/tests/ProtocolHarness.h"
#include "tempolor/protocol/tests/TestFiles.h"
#include "tempolor/tempomap/TempoMapImage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;

using Bytes = std::vector<uint8_t>;

namespace {
struct FileRig {
    CaptureComms comms;
    TransferOutManager out;
    FileManager files;
    FileRig() { testApp(); }
    // headers sent so far: (page, last, crc)
    std::vector<std::tuple<unsigned, unsigned, uint32_t>> headers()
    {
        std::vector<std::tuple<unsigned, unsigned, uint32_t>> h;
        for (const auto& m : comms.take())
            if (m.size() == 22)
                h.emplace_back(protocol::get14(&m[12]), protocol::get14(&m[14]), protocol::getWord(&m[16]));
        return h;
    }
};
} // namespace

struct CheckCase {
    const char* name;
    const char* file;
    std::function<Bytes()> bytes;
    bool valid;
};

TEST(FileManager, FirmwareFileCheckTable)
{
    testApp();
    QTemporaryDir dir;
    const std::vector<CheckCase> cases = {
        {"valid", "fw.bin", [] { return firmwareFile(4096); }, true},
        {"valid, image not a page multiple", "fw2.bin", [] { return firmwareFile(1500); }, true},
        // The CRC of no bytes (FFFFFFFF) matches, but there is nothing to send:
        // such a transfer could never end.
        {"empty image", "empty.bin", [] { return firmwareFile(0); }, false},
        {"suffix BIN", "fw.BIN", [] { return firmwareFile(4096); }, false},
        {"suffix bin.old", "fw.bin.old", [] { return firmwareFile(4096); }, false},
        {"one image byte changed", "changed.bin",
         [] {
             auto f = firmwareFile(4096);
             f[100] ^= 1;
             return f;
         },
         false},
        {"wrong magic", "magic.bin",
         [] {
             auto f = firmwareFile(64);
             f[0] = 'P';
             return f;
         },
         false},
        {"shorter than 16 bytes", "short.bin", [] { return Bytes{'p', 'u', 'l', 's', 'a', 'r', 'o', 'n', 0, 0}; },
         false},
    };
    FileManager files;
    for (const auto& c : cases) {
        const QString p = dir.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(writeFile(p, c.bytes()));
        EXPECT_EQ(files.isFirmwareFile(p), c.valid) << c.name;
    }
    EXPECT_FALSE(files.isFirmwareFile(dir.filePath("missing.bin")));
}

struct PagingCase {
    size_t imageBytes;
    std::vector<size_t> pages; // page lengths sent
    unsigned announcedLast;
};

TEST(FileManager, FirmwarePageNumberingTable)
{
    const std::vector<PagingCase> cases = {
        {4096, {1024, 1024, 1024, 1024}, 3},
        // A short last page is announced as the last, so that a device that
        // stops there has every byte.
        {4100, {1024, 1024, 1024, 1024, 4}, 4},
        {2048, {1024, 1024}, 1},
        {1500, {1024, 476}, 1},
        {700, {700}, 0},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        FileRig r;
        const QString p = dir.filePath(QStringLiteral("fw%1.bin").arg(c.imageBytes));
        const auto file = firmwareFile(c.imageBytes);
        ASSERT_TRUE(writeFile(p, file));
        std::vector<size_t> lengths;
        r.files.loadFirmware(p);
        EXPECT_EQ(r.out.mode(), 1);
        EXPECT_EQ(r.out.totalSize(), file.size());
        for (int step = 0; step < 10; ++step) {
            auto h = r.headers();
            if (h.empty())
                break;
            ASSERT_EQ(h.size(), 1u);
            EXPECT_EQ(std::get<0>(h[0]), static_cast<unsigned>(step));
            EXPECT_EQ(std::get<1>(h[0]), c.announcedLast);
            const size_t off = 16 + 1024 * static_cast<size_t>(step);
            const size_t len = std::min<size_t>(1024, file.size() - off);
            lengths.push_back(len);
            EXPECT_EQ(std::get<2>(h[0]), protocol::pageCrc(file.data() + off, len));
            r.out.waitForPacketsSent();
            r.files.advancePage();
            r.files.sendCurrentPage();
        }
        EXPECT_EQ(lengths, c.pages) << c.imageBytes;
        r.files.finish(true);
        EXPECT_TRUE(r.files.hasSource()); // a successful firmware file stays, closed
        r.files.restartFirmware();
        EXPECT_EQ(r.headers().size(), 1u);
        r.out.waitForPacketsSent();
        r.files.finish(false);
        EXPECT_FALSE(r.files.hasSource());
    }
}

TEST(FileManager, TempoMapImagePages)
{
    FileRig r;
    // 1500 bytes: 224 header + 319 items
    std::array<TempoSlot, 9> rows;
    std::vector<TempoMapItem> items(319, TempoMapItem::make(4, 2, 1, 12000));
    rows[0].setItems(items);
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[i];
    auto* image = new TempoMapImage;
    image->encode(p);
    ASSERT_TRUE(image->writeToTemporaryFile());
    const QString temp = image->temporaryFileName();
    ASSERT_TRUE(r.files.sendTempoMapImage(image));
    EXPECT_EQ(r.out.mode(), 2);
    auto h = r.headers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(std::get<0>(h[0]), 0u);
    EXPECT_EQ(std::get<1>(h[0]), 1u);
    r.out.waitForPacketsSent();
    r.files.advancePage();
    EXPECT_TRUE(r.files.sendCurrentPage());
    h = r.headers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(std::get<0>(h[0]), 1u);
    r.out.waitForPacketsSent();
    EXPECT_TRUE(r.files.resendPage());
    EXPECT_EQ(r.headers().size(), 1u);
    r.out.waitForPacketsSent();
    r.files.advancePage();
    EXPECT_FALSE(r.files.sendCurrentPage()); // exhausted: nothing sent
    EXPECT_TRUE(r.headers().empty());
    r.files.finish(true);
    EXPECT_FALSE(r.files.hasSource());
    EXPECT_FALSE(QFile::exists(temp)); // the image and its file are gone
}

TEST(FileManager, UnopenableFirmwareStaysTheSourceAndSendsNothing)
{
    FileRig r;
    r.files.loadFirmware(QStringLiteral("/nonexistent/fw.bin"));
    EXPECT_TRUE(r.files.hasSource());
    EXPECT_TRUE(r.comms.take().empty());
    EXPECT_FALSE(r.out.isWaiting());
    EXPECT_FALSE(r.files.sendTempoMapImage(new TempoMapImage)); // no temporary file
}

// Files that are not read at all, or not past what shows they cannot be
// sent: each answer comes at once (a FIFO without a writer does not wait
// for one, a device is not read), with the reason.
TEST(FileManager, FilesThatCannotBeSentAreRefusedWithTheReason)
{
    testApp();
    QTemporaryDir dir;
    const QString fifo = dir.filePath("fifo.bin");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // One byte past the largest image a page header can number; sparse, so
    // nothing is written, and the size alone refuses it.
    const QString huge = dir.filePath("huge.bin");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(FileManager::kMaxFirmwareFileSize + 1));
    }
    // A large file that is not firmware is not read past its first bytes.
    const QString other = dir.filePath("other.bin");
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write("not firmware"), 12);
        ASSERT_TRUE(f.resize(8 << 20));
    }
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir.filePath("zero.bin")).constData()), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bin"));
    const struct {
        QString path;
        FirmwareCheck expected;
    } cases[] = {
        {fifo, FirmwareCheck::NotARegularFile},
        {dir.filePath("zero.bin"), FirmwareCheck::NotARegularFile},
        {huge, FirmwareCheck::TooLarge},
        {other, FirmwareCheck::WrongMagic},
        {dir.filePath("folder.bin"), FirmwareCheck::CannotRead},
        {dir.filePath("missing.bin"), FirmwareCheck::CannotRead},
    };
    for (const auto& c : cases) {
        QElapsedTimer t;
        t.start();
        const FirmwareFile f = FileManager::readFirmwareFile(c.path);
        EXPECT_EQ(f.check, c.expected) << c.path.toStdString();
        EXPECT_TRUE(f.bytes.empty()) << c.path.toStdString();
        EXPECT_LT(t.elapsed(), 2000) << c.path.toStdString();
        EXPECT_FALSE(describe(f.check).isEmpty());

        FileRig r;
        EXPECT_EQ(r.files.loadFirmware(c.path), c.expected);
        EXPECT_TRUE(r.comms.take().empty()) << c.path.toStdString();
        EXPECT_FALSE(r.out.isWaiting());
    }
}

// The largest image a page header can number is sent with its last page
// announced as 16383; one page more is refused (above).
TEST(FileManager, LargestNumberableImageIsSent)
{
    FileRig r;
    QTemporaryDir dir;
    const QString path = dir.filePath("largest.bin");
    const auto file = firmwareFile(static_cast<size_t>(FileManager::kMaxFirmwarePages * FileManager::kPage));
    ASSERT_TRUE(writeFile(path, file));
    EXPECT_EQ(r.files.loadFirmware(path), FirmwareCheck::Valid);
    auto h = r.headers();
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(std::get<1>(h[0]), 16383u);
    r.out.waitForPacketsSent();
    r.files.finish(false);
}

// The bytes read and checked are the ones sent and resent, whatever the
// file holds by then.
TEST(FileManager, FileChangedAfterTheCheckSendsTheBytesChecked)
{
    FileRig r;
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.bin");
    const auto checked = firmwareFile(2048, 1);
    ASSERT_TRUE(writeFile(path, checked));
    FirmwareFile file = FileManager::readFirmwareFile(path);
    ASSERT_TRUE(file.valid());
    auto other = firmwareFile(2048, 2);
    ASSERT_TRUE(writeFile(path, other));
    r.files.loadFirmware(std::move(file));
    for (unsigned page = 0; page < 2; ++page) {
        const uint32_t crc = protocol::pageCrc(checked.data() + 16 + 1024 * page, 1024);
        auto h = r.headers();
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(std::get<2>(h[0]), crc);
        r.out.waitForPacketsSent();
        ASSERT_TRUE(r.files.resendPage());
        h = r.headers();
        ASSERT_EQ(h.size(), 1u);
        EXPECT_EQ(std::get<2>(h[0]), crc);
        r.out.waitForPacketsSent();
        r.files.advancePage();
        r.files.sendCurrentPage();
    }
    r.files.finish(false);
}
