#include "tempolor/protocol/FileManager.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"
#include "tempolor/common/Log.h"
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/TransferOutManager.h"
#include "tempolor/tempomap/TempoMapImage.h"

#include <QFileInfo>
#include <cstring>

namespace tempolor::protocol {

using tempomap::TempoMapImage;

FileManager::FileManager() = default;

FileManager::~FileManager()
{
    release();
}

bool FileManager::isFirmwareFile(const QString& path) const
{
    if (QFileInfo(path).suffix() != QLatin1String("bin")) // exact: "BIN" fails
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    char head[16];
    // A file of the header alone holds no image: its transfer would send no
    // page and never end, so it is no firmware file either.
    if (file.size() <= kFirmwareHeader || file.read(head, 16) != 16 || std::memcmp(head, "pulsaron", 8) != 0)
        return false;
    const uint32_t stored = base::readLe32(reinterpret_cast<const uint8_t*>(&head[8]));
    uint32_t state = 0;
    std::vector<char> chunk(1 << 16);
    for (;;) {
        const qint64 got = file.read(chunk.data(), static_cast<qint64>(chunk.size()));
        if (got < 0)
            return false;
        if (got == 0)
            break;
        state = base::crc32RightShiftUpdate(state, reinterpret_cast<const uint8_t*>(chunk.data()),
                                            static_cast<size_t>(got));
    }
    return base::crc32RightShiftFinish(state) == stored;
}

void FileManager::release()
{
    if (m_file)
        m_file->close();
    m_file.reset();
    m_image.reset(); // removes its temporary file
    m_page.clear();
    m_pageValid = false;
    m_kind = Source::None;
}

void FileManager::startFirmwareTransfer()
{
    const int64_t size = m_file->size();
    if (TransferOutManager* out = TransferOutManager::instance())
        out->startTransfer(static_cast<unsigned>(size), TransferOutManager::MODE_FIRMWARE);
    m_offset = kFirmwareHeader;
    m_pageIndex = 0;
    // The index of the page that really comes last, also when the image ends
    // in a partial page: a device that stops after the announced last page
    // must have received every byte, or it starts a truncated firmware. For
    // images of whole pages this is (image length / 1024) - 1 as always.
    const int64_t image = size - kFirmwareHeader;
    m_lastPageIndex = static_cast<uint16_t>(image <= kPage ? 0 : (image + kPage - 1) / kPage - 1);
    sendCurrentPage();
}

void FileManager::loadFirmware(const QString& path)
{
    release();
    m_kind = Source::Firmware;
    m_file = std::make_unique<QFile>(path);
    if (!m_file->open(QIODevice::ReadOnly))
        return; // the unopened file stays the source; nothing is sent
    startFirmwareTransfer();
}

void FileManager::restartFirmware()
{
    if (m_kind != Source::Firmware || !m_file)
        return;
    if (m_file->isOpen())
        m_file->close();
    if (!m_file->open(QIODevice::ReadOnly))
        return;
    startFirmwareTransfer();
}

bool FileManager::sendTempoMapImage(TempoMapImage* image)
{
    release();
    m_image.reset(image);
    m_kind = Source::TempoMap;
    m_file = std::make_unique<QFile>(image ? image->temporaryFileName() : QString());
    if (!image || image->temporaryFileName().isEmpty() || !m_file->open(QIODevice::ReadOnly))
        return false;
    const int64_t size = m_file->size();
    if (TransferOutManager* out = TransferOutManager::instance())
        out->startTransfer(static_cast<unsigned>(size), TransferOutManager::MODE_TEMPO_MAP);
    m_offset = 0;
    m_pageIndex = 0;
    m_lastPageIndex = static_cast<uint16_t>(size / kPage);
    return sendCurrentPage();
}

int64_t FileManager::currentLength() const
{
    const int64_t size = m_file ? m_file->size() : 0;
    return m_offset < size - kPage ? kPage : size - m_offset;
}

bool FileManager::sendPageBytes()
{
    const uint32_t crc = protocol::pageCrc(m_page.data(), m_page.size());
    if (TransferOutManager* out = TransferOutManager::instance()) {
        out->sendPageHeader(m_pageIndex, m_lastPageIndex, crc);
        out->sendPage(m_page.data(), static_cast<unsigned short>(m_page.size()));
    }
    return true;
}

bool FileManager::isSending() const
{
    return m_kind != Source::None && m_file && m_file->isOpen();
}

bool FileManager::sendCurrentPage()
{
    if (m_kind == Source::None || !m_file || !m_file->isOpen())
        return false;
    const int64_t length = currentLength();
    if (length <= 0 || m_offset >= m_file->size())
        return false;
    m_page.resize(static_cast<size_t>(length));
    if (!m_file->seek(m_offset) || m_file->read(reinterpret_cast<char*>(m_page.data()), length) != length) {
        m_page.clear();
        m_pageValid = false;
        return false;
    }
    m_pageValid = true;
    return sendPageBytes();
}

void FileManager::advancePage()
{
    if (m_kind == Source::None)
        return;
    m_offset += kPage;
    m_page.clear();
    m_pageValid = false;
    ++m_pageIndex;
}

bool FileManager::resendPage()
{
    if (m_kind == Source::None || !m_file || !m_file->isOpen())
        return false;
    const int64_t length = currentLength();
    if (!m_pageValid || length <= 0 || m_offset >= m_file->size())
        return false;
    // The bytes kept since the send are sent again unchanged.
    sendPageBytes();
    TLOG << " resent page: " << m_pageIndex;
    return true;
}

void FileManager::finish(bool success)
{
    if (m_kind == Source::TempoMap) {
        release();
    } else if (m_kind == Source::Firmware) {
        if (m_file)
            m_file->close();
        m_page.clear();
        m_pageValid = false;
        if (!success)
            release();
    }
}

} // namespace tempolor::protocol
