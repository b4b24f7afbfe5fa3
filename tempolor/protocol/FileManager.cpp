/*
 * Reads and checks firmware files and holds the bytes of the outgoing transfer, either a firmware
 * file or a tempo-map image. It hands them page by page to the TransferOutManager instance, each
 * with a page header and CRC. A transfer starts with loadFirmware, restartFirmware or
 * sendTempoMapImage, which send page 0. advancePage then moves the offset and index on, and the
 * next sendCurrentPage sends that page or returns false past the end. resendPage repeats the page
 * kept by the last sendCurrentPage and fails once advancePage has dropped it.
 */
#include "tempolor/protocol/FileManager.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"
#include "tempolor/common/Log.h"
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/tempomap/TempoMapImage.h"

#include "platform/paths/BoundedFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <span>

namespace tempolor::protocol {

using tempomap::TempoMapImage;

namespace {

// The first eight bytes of a firmware file; the bounded read is given them so that another kind of
// file is not read whole.
constexpr char kMagic[8] = {'p', 'u', 'l', 's', 'a', 'r', 'o', 'n'};

// A regular file of at most `limit` bytes, read no further than its first
// bytes when they are not the magic.
FirmwareCheck readBounded(const QString& path, size_t limit, std::vector<uint8_t>& out)
{
    const auto magic = std::span(reinterpret_cast<const uint8_t*>(kMagic), sizeof kMagic);
    std::vector<uint8_t> bytes;
    // CannotOpen, and any result not listed here, ends as CannotRead.
    switch (platform::readBoundedFile(QFile::encodeName(path).toStdString(), limit, magic, bytes)) {
    case platform::BoundedRead::Ok:
        out = std::move(bytes);
        return FirmwareCheck::Valid;
    case platform::BoundedRead::OtherKind:
        return FirmwareCheck::WrongMagic;
    case platform::BoundedRead::NotARegularFile:
        return FirmwareCheck::NotARegularFile;
    case platform::BoundedRead::TooLarge:
        return FirmwareCheck::TooLarge;
    case platform::BoundedRead::CannotOpen:
        break;
    }
    return FirmwareCheck::CannotRead;
}

} // namespace

QString describe(FirmwareCheck check)
{
    const char* text = "";
    switch (check) {
    case FirmwareCheck::Valid:
        text = QT_TRANSLATE_NOOP("FileManager", "a TPL firmware update");
        break;
    case FirmwareCheck::WrongSuffix:
        text = QT_TRANSLATE_NOOP("FileManager", "its name does not end in .bin");
        break;
    case FirmwareCheck::CannotRead:
        text = QT_TRANSLATE_NOOP("FileManager", "it cannot be read");
        break;
    case FirmwareCheck::NotARegularFile:
        text = QT_TRANSLATE_NOOP("FileManager", "it is not a regular file");
        break;
    case FirmwareCheck::TooLarge:
        text = QT_TRANSLATE_NOOP(
            "FileManager", "its image needs more than 16384 pages of 1024 bytes, more than the device can number");
        break;
    case FirmwareCheck::NoImage:
        text = QT_TRANSLATE_NOOP("FileManager", "it holds no firmware image");
        break;
    case FirmwareCheck::WrongMagic:
        text = QT_TRANSLATE_NOOP("FileManager", "it does not start like a TPL firmware file");
        break;
    case FirmwareCheck::WrongCrc:
        text = QT_TRANSLATE_NOOP("FileManager", "its image does not match its checksum");
        break;
    }
    return QCoreApplication::translate("FileManager", text);
}

FileManager::FileManager() = default;

FileManager::~FileManager()
{
    release();
}

FirmwareFile FileManager::readFirmwareFile(const QString& path)
{
    FirmwareFile file;
    file.path = path;
    // Only the part after the last dot counts, so "a.tar.bin" passes.
    if (QFileInfo(path).suffix() != QLatin1String("bin")) { // exact: "BIN" fails
        file.check = FirmwareCheck::WrongSuffix;
        return file;
    }
    std::vector<uint8_t> bytes;
    // The limit is 16 + 16384 * 1024 = 16777232 bytes: the header plus as many pages as a page
    // header can number.
    file.check = readBounded(path, static_cast<size_t>(kMaxFirmwareFileSize), bytes);
    if (file.check != FirmwareCheck::Valid)
        return file;
    // A file of the header alone holds no image: its transfer would send no
    // page and never end, so it is no firmware file either.
    if (bytes.size() <= static_cast<size_t>(kFirmwareHeader)) {
        // Fewer than eight bytes, or a short file starting with the magic, count as no image;
        // other short files count as the wrong magic.
        file.check = bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0
                         ? FirmwareCheck::NoImage
                         : FirmwareCheck::WrongMagic;
        return file;
    }
    // The image CRC is stored little-endian in bytes 8 to 11, after the magic, and covers
    // everything from byte 16 to the end.
    const uint32_t stored = base::readLe32(bytes.data() + 8);
    if (base::crc32RightShift(bytes.data() + kFirmwareHeader, bytes.size() - kFirmwareHeader) != stored) {
        file.check = FirmwareCheck::WrongCrc;
        return file;
    }
    // Bytes are kept only for a valid file, so an invalid one carries an empty vector.
    file.bytes = std::move(bytes);
    return file;
}

void FileManager::release()
{
    m_image.reset(); // removes its temporary file
    m_bytes.clear();
    m_bytes.shrink_to_fit();
    m_open = false;
    m_path.clear();
    m_page.clear();
    m_pageValid = false;
    m_kind = Source::None;
}

void FileManager::startFirmwareTransfer()
{
    // Set before the first send, which returns false unless isSending.
    m_open = true;
    const int64_t size = static_cast<int64_t>(m_bytes.size());
    if (TransferOutManager* out = TransferOutManager::instance())
        out->startTransfer(static_cast<unsigned>(size), TransferOutManager::MODE_FIRMWARE);
    m_offset = kFirmwareHeader;
    m_pageIndex = 0;
    // The index of the page that really comes last, also when the image ends
    // in a partial page: a device that stops after the announced last page
    // must have received every byte, or it starts a truncated firmware. For
    // images of whole pages this is (image length / 1024) - 1 as always.
    // The size check on reading keeps it within a page header's numbers.
    const int64_t image = size - kFirmwareHeader;
    // With an image of 2048 bytes the last index is (2048 + 1023) / 1024 - 1 = 1; with 2049 bytes
    // it is 2; with 500 bytes it is 0.
    m_lastPageIndex = static_cast<uint16_t>(image <= kPage ? 0 : (image + kPage - 1) / kPage - 1);
    sendCurrentPage();
}

FirmwareCheck FileManager::loadFirmware(const QString& path)
{
    FirmwareFile file = readFirmwareFile(path);
    const FirmwareCheck check = file.check;
    loadFirmware(std::move(file));
    return check;
}

void FileManager::loadFirmware(FirmwareFile file)
{
    // Drops any earlier firmware or tempo-map image first. An invalid file still sets the kind and
    // path, so restartFirmware can try it again.
    release();
    m_kind = Source::Firmware;
    m_path = file.path;
    if (!file.valid())
        return; // the file stays the source; nothing is sent
    m_bytes = std::move(file.bytes);
    startFirmwareTransfer();
}

std::optional<FirmwareCheck> FileManager::restartFirmware()
{
    if (m_kind != Source::Firmware)
        return std::nullopt;
    // The file is read from its path again, so the bytes sent are those on disk now. On failure
    // the kind and path stay, so a later call can retry.
    FirmwareFile file = readFirmwareFile(m_path);
    m_page.clear();
    m_pageValid = false;
    m_open = false;
    m_bytes.clear();
    if (!file.valid()) {
        TLOG << "firmware file no longer valid: " << m_path << ": " << describe(file.check);
        return file.check;
    }
    m_bytes = std::move(file.bytes);
    startFirmwareTransfer();
    return FirmwareCheck::Valid;
}

bool FileManager::sendTempoMapImage(TempoMapImage* image)
{
    release();
    // The image is owned before any check, so after each early return release will still delete
    // it. The kind stays TempoMap while isSending is false.
    m_image.reset(image);
    m_kind = Source::TempoMap;
    m_path = image ? image->temporaryFileName() : QString();
    if (m_path.isEmpty())
        return false;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_bytes.assign(all.begin(), all.end());
    m_open = true;
    const int64_t size = static_cast<int64_t>(m_bytes.size());
    if (TransferOutManager* out = TransferOutManager::instance())
        out->startTransfer(static_cast<unsigned>(size), TransferOutManager::MODE_TEMPO_MAP);
    m_offset = 0;
    m_pageIndex = 0;
    // A size of 1500 bytes gives pages 0 and 1 and a last index of 1500 / 1024 = 1.
    m_lastPageIndex = static_cast<uint16_t>(size / kPage);
    return sendCurrentPage();
}

int64_t FileManager::currentLength() const
{
    const int64_t size = static_cast<int64_t>(m_bytes.size());
    // Returns a full page while more than a page remains past the offset, else the rest. For
    // example, a 2064-byte firmware file gives 1024 at offset 16 and at offset 1040, and 0 at
    // offset 2064.
    return m_offset < size - kPage ? kPage : size - m_offset;
}

bool FileManager::sendPageBytes()
{
    const uint32_t crc = protocol::pageCrc(m_page.data(), m_page.size());
    if (TransferOutManager* out = TransferOutManager::instance()) {
        out->sendPageHeader(m_pageIndex, m_lastPageIndex, crc);
        // A page is at most 1024 bytes, so the length fits; without a sender nothing goes out, and
        // true is returned either way.
        out->sendPage(m_page.data(), static_cast<unsigned short>(m_page.size()));
    }
    return true;
}

bool FileManager::isSending() const
{
    return m_kind != Source::None && m_open;
}

bool FileManager::sendCurrentPage()
{
    if (!isSending())
        return false;
    const int64_t length = currentLength();
    // Past the end, after the last advancePage, this returns false and sends nothing.
    if (length <= 0 || m_offset >= static_cast<int64_t>(m_bytes.size()))
        return false;
    // The copy is kept for resendPage until advancePage or release clears it.
    m_page.assign(m_bytes.begin() + m_offset, m_bytes.begin() + m_offset + length);
    m_pageValid = true;
    return sendPageBytes();
}

void FileManager::advancePage()
{
    if (m_kind == Source::None)
        return;
    // No bound is checked here; the next sendCurrentPage finds the end.
    m_offset += kPage;
    m_page.clear();
    m_pageValid = false;
    ++m_pageIndex;
}

bool FileManager::resendPage()
{
    if (!isSending())
        return false;
    const int64_t length = currentLength();
    if (!m_pageValid || length <= 0 || m_offset >= static_cast<int64_t>(m_bytes.size()))
        return false;
    // The bytes kept since the send are sent again unchanged.
    sendPageBytes();
    TLOG << " resent page: " << m_pageIndex;
    return true;
}

void FileManager::finish(bool success)
{
    // A tempo map is always released. A failed firmware transfer drops its path too, while a
    // successful one keeps the kind and path.
    if (m_kind == Source::TempoMap) {
        release();
    } else if (m_kind == Source::Firmware) {
        if (!success) {
            release();
            return;
        }
        // The path stays the source; "Update" reads and checks it again.
        m_open = false;
        m_bytes.clear();
        m_bytes.shrink_to_fit();
        m_page.clear();
        m_pageValid = false;
    }
}

} // namespace tempolor::protocol
