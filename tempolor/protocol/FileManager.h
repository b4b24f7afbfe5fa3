#pragma once
// FileManager: the source of an outgoing transfer, a firmware
// file or a tempo-map image, sliced into 1024-byte pages with their CRCs.
#include "tempolor/common/Singleton.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace tempolor::tempomap {
class TempoMapImage;
}

namespace tempolor::protocol {

class FileManager : public tempolor::Singleton<FileManager> {
public:
    static constexpr int64_t kFirmwareHeader = 16;
    static constexpr int64_t kPage = 1024;

    FileManager();
    ~FileManager();

    bool isFirmwareFile(const QString& path) const;
    void loadFirmware(const QString& path);
    void restartFirmware();
    // Takes ownership of the image (written to its temporary file).
    bool sendTempoMapImage(tempomap::TempoMapImage* image);
    bool sendCurrentPage();
    void advancePage();
    bool resendPage();
    void finish(bool success);
    bool hasSource() const { return m_kind != Source::None; }
    // A transfer is under way: the source is held and open.
    bool isSending() const;

    // For tests and tools.
    uint16_t pageIndex() const { return m_pageIndex; }
    uint16_t lastPageIndex() const { return m_lastPageIndex; }
    int64_t offset() const { return m_offset; }
    bool isFirmwareSource() const { return m_kind == Source::Firmware; }
    // The file held as the source (empty when none).
    QString sourcePath() const { return m_file ? m_file->fileName() : QString(); }

private:
    enum class Source { None, Firmware, TempoMap };
    void release();
    void startFirmwareTransfer();
    int64_t currentLength() const;
    bool sendPageBytes();

    Source m_kind = Source::None;
    std::unique_ptr<QFile> m_file;
    std::unique_ptr<tempomap::TempoMapImage> m_image;
    std::vector<uint8_t> m_page;
    bool m_pageValid = false;
    int64_t m_offset = 0;
    uint16_t m_pageIndex = 0;
    uint16_t m_lastPageIndex = 0;
};

} // namespace tempolor::protocol
