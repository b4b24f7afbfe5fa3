#pragma once
// FileManager: the source of an outgoing transfer, a firmware
// file or a tempo-map image, sliced into 1024-byte pages with their CRCs.
#include "tempolor/common/Singleton.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace tempolor::tempomap {
class TempoMapImage;
}

namespace tempolor::protocol {

// What reading and checking a firmware file found.
enum class FirmwareCheck {
    Valid,
    WrongSuffix,     // the name does not end in ".bin"
    CannotRead,      // missing, a folder, unreadable, or a read error
    NotARegularFile, // a FIFO, a device, a socket
    TooLarge,        // more pages than a page header can number
    NoImage,         // shorter than the header, or a header alone
    WrongMagic,
    WrongCrc,
};

// Why a file is no firmware file, for a message box or standard error.
QString describe(FirmwareCheck check);

// A firmware file read once: the bytes checked are the bytes sent.
struct FirmwareFile {
    QString path;
    std::vector<uint8_t> bytes; // the whole file, header included; empty unless valid
    FirmwareCheck check = FirmwareCheck::CannotRead;
    bool valid() const { return check == FirmwareCheck::Valid; }
};

class FileManager : public tempolor::Singleton<FileManager> {
public:
    static constexpr int64_t kFirmwareHeader = 16;
    static constexpr int64_t kPage = 1024;
    // A page header carries its page index as a 14-bit pair: pages 0 to
    // 16383. A larger image could not be numbered and is refused.
    static constexpr int64_t kMaxFirmwarePages = 16384;
    static constexpr int64_t kMaxFirmwareFileSize = kFirmwareHeader + kMaxFirmwarePages * kPage;

    FileManager();
    ~FileManager();

    // Reads a firmware file once (a regular file of at most
    // kMaxFirmwareFileSize bytes; nothing else is read) and checks it.
    static FirmwareFile readFirmwareFile(const QString& path);
    bool isFirmwareFile(const QString& path) const { return readFirmwareFile(path).valid(); }

    // Reads, checks and sends the file. A file that is no firmware file
    // stays the source (for restartFirmware) and nothing is sent.
    FirmwareCheck loadFirmware(const QString& path);
    // Sends the bytes of a file read and checked before (nothing when it is
    // not valid; its path then stays the source).
    void loadFirmware(FirmwareFile file);
    // Reads and checks the held file again and sends what it read. Returns
    // what the check found, or nothing when no firmware file is held.
    std::optional<FirmwareCheck> restartFirmware();

    // Takes ownership of the image (written to its temporary file).
    bool sendTempoMapImage(tempomap::TempoMapImage* image);
    bool sendCurrentPage();
    void advancePage();
    bool resendPage();
    void finish(bool success);
    bool hasSource() const { return m_kind != Source::None; }
    // A transfer is under way: the source is held and its bytes are read.
    bool isSending() const;

    // For tests and tools.
    uint16_t pageIndex() const { return m_pageIndex; }
    uint16_t lastPageIndex() const { return m_lastPageIndex; }
    int64_t offset() const { return m_offset; }
    bool isFirmwareSource() const { return m_kind == Source::Firmware; }
    // The file held as the source (empty when none).
    QString sourcePath() const { return m_path; }

private:
    enum class Source { None, Firmware, TempoMap };
    void release();
    void startFirmwareTransfer();
    int64_t currentLength() const;
    bool sendPageBytes();

    Source m_kind = Source::None;
    QString m_path;
    // The source's bytes while it is sent (a firmware file with its header).
    std::vector<uint8_t> m_bytes;
    bool m_open = false;
    std::unique_ptr<tempomap::TempoMapImage> m_image;
    std::vector<uint8_t> m_page;
    bool m_pageValid = false;
    int64_t m_offset = 0;
    uint16_t m_pageIndex = 0;
    uint16_t m_lastPageIndex = 0;
};

} // namespace tempolor::protocol
