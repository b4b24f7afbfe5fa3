#pragma once
// The simulated tuner pedal: the device's side of the HID protocol, in
// normal mode and in update mode. It understands only the frames it
// receives; it shares no encoder or checksum code with the host side, so a
// fault in one cannot hide the same fault in the other.
//
// Not thread-safe: the in-process bus and the socket server serialise calls.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr std::uint16_t kPedalVendor = 0x2368;
constexpr std::uint16_t kPedalNormalProduct = 0x0003;
constexpr std::uint16_t kPedalUpdateProduct = 0x8002;
constexpr std::size_t kReportSize = 65;
constexpr std::size_t kAreaSize = 1024;
constexpr int kAreaCount = 8;

// A USB identity the pedal shows on the bus.
struct PedalInterface {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend bool operator==(const PedalInterface&, const PedalInterface&) = default;
};

struct PedalVersion {
    std::uint8_t major = 0, minor = 0, patch = 0;
};

// A firmware image for the simulated pedal that starts with these four bytes
// and then major, minor and patch carries its version: once the bootloader
// starts such an image, the pedal reports that firmware version.
inline constexpr char kVersionStamp[4] = {'Q', 'Z', 'F', 'V'};
inline constexpr std::size_t kVersionStampSize = 7;

std::optional<PedalVersion> parsePedalVersion(std::string_view text); // "M.m.p"

struct PedalOptions {
    bool updateMode = false;
    PedalVersion hardware{1, 2, 3};
    PedalVersion firmware{2, 1, 5};
    std::array<std::uint8_t, 12> uniqueId{0x51, 0x5A, 0x00, 0x17, 0x42, 0x99, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
    std::array<std::array<std::uint8_t, kAreaSize>, kAreaCount> areas{}; // filled with 0xFF by default
    std::string flashOut;                                                // where a received firmware image is written

    PedalOptions();
};

// Faults injected on request. Counts are 1-based and relative to the moment
// the fault is armed.
struct PedalFault {
    enum class Kind {
        DropReply,         // the n-th reply is never sent
        BadChecksum,       // the n-th reply is preceded by a copy with a wrong checksum
        BadMarker,         // ... by a copy without the 0xFF marker
        Late,              // every reply becomes available n ms after its command
        Silent,            // no reply at all from now on
        VanishAfterBlocks, // the device unplugs itself after the n-th data block it receives
        ReturnAfter,       // a vanished device comes back after n ms (default: until "plug")
        NoPageAck,         // update mode: page n (0-based index) is not acknowledged
        VanishAfterPage,   // update mode: the device vanishes after acknowledging page n
        NeverAck,          // update mode: no page is ever acknowledged
        RefusePage,        // update mode: page n (0-based index) is answered with a refusal, not taken
    };
    Kind kind;
    std::uint32_t n = 1;
};

std::optional<PedalFault> parsePedalFault(std::string_view text); // "drop-reply=2", "silent"

struct PedalStats {
    std::uint32_t framesReceived = 0;
    std::uint32_t badFrames = 0;     // wrong marker or checksum
    std::uint32_t foreignFrames = 0; // wrong vendor or product identifier
    std::uint32_t rejectedAreaWrites = 0;
    std::uint32_t areaWrites = 0;
    std::uint32_t pagesWritten = 0;
    std::uint32_t pagesRejected = 0;
    std::uint32_t imagesWritten = 0;
};

class PedalDevice {
public:
    explicit PedalDevice(PedalOptions options = {});

    // USB view. Every plug (and every re-enumeration) starts a new
    // generation; handles opened under an older one are dead.
    bool plugged(std::uint32_t nowMs);
    std::uint16_t productId() const { return m_productId; }
    std::uint32_t generation() const { return m_generation; }
    std::string identity() const; // "vid_2368&pid_0003"
    void unplug();
    void plug();

    // Host to device: one 65-byte output report. False when the device is
    // gone or the generation is stale.
    bool acceptOutputReport(std::uint32_t generation, const std::uint8_t* report, std::uint32_t nowMs);

    // Device to host: the next reply that is ready by nowMs, handed out once.
    bool takeReply(std::uint32_t generation, std::uint32_t nowMs, std::uint8_t* report);
    // When the next queued reply becomes ready, if any.
    std::optional<std::uint32_t> nextReplyReadyAt() const;
    bool generationAlive(std::uint32_t generation, std::uint32_t nowMs);

    void addFault(const PedalFault& fault);
    void clearFaults();
    // Text commands of `pedal-sim ctl`: "unplug", "plug", "fault KIND[=N]",
    // "clear-faults", "status". Returns the answer; sets ok.
    std::string control(std::string_view command, std::uint32_t nowMs, bool& ok);

    const std::array<std::uint8_t, kAreaSize>& area(int index) const { return m_areas[index]; }
    const std::vector<std::uint8_t>& flashImage() const { return m_flash; }
    const PedalStats& stats() const { return m_stats; }
    PedalVersion firmware() const { return m_firmware; }

    // Called after every plug, unplug and re-enumeration.
    std::function<void()> onChange;

private:
    struct Pending {
        std::array<std::uint8_t, kReportSize> report;
        std::uint32_t readyAt;
    };

    void advance(std::uint32_t nowMs);
    void reenumerate(std::uint16_t productId);
    void dropConnectionState();
    void handleNormal(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs);
    void handleUpdate(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs);
    void handleAreaWriteStart(const std::uint8_t* payload);
    // Returns true when the block completed the area.
    bool handleAreaDataBlock(const std::uint8_t* payload, std::size_t length);
    void handlePageStart(const std::uint8_t* payload);
    void handlePageDataBlock(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs);
    bool pageFitsTheImage() const;
    void finishPage(std::uint32_t nowMs);
    void handleSwitchMode();
    void reply(std::uint8_t kind, std::uint8_t command, const std::uint8_t* args, std::size_t argLength,
               std::uint8_t lengthByte, std::uint16_t sequence, std::uint32_t nowMs);
    void queueReply(const std::array<std::uint8_t, kReportSize>& report, std::uint32_t nowMs);
    void noteDataBlockForFaults(std::uint32_t nowMs);
    void vanish(std::uint32_t nowMs);

    std::uint16_t m_productId;
    std::uint32_t m_generation = 1;
    bool m_plugged = true;
    std::optional<std::uint32_t> m_replugAt;
    PedalVersion m_hardware, m_firmware;
    std::array<std::uint8_t, 12> m_uniqueId;
    std::array<std::array<std::uint8_t, kAreaSize>, kAreaCount> m_areas;
    std::string m_flashOut;

    // Replies waiting to be fetched: a small ring, no allocation per frame.
    static constexpr std::size_t kQueueSize = 16;
    std::array<Pending, kQueueSize> m_queue{};
    std::size_t m_queueHead = 0, m_queueCount = 0;

    // Area read in progress.
    int m_readArea = -1;
    std::size_t m_readOffset = 0;
    std::uint16_t m_readSequence = 0;
    // Area write in progress.
    int m_writeArea = -1;
    std::uint32_t m_writeChecksum = 0;
    std::size_t m_writeOffset = 0;
    std::uint16_t m_writeSequence = 0;
    std::array<std::uint8_t, kAreaSize> m_writeBuffer{};
    // Firmware page in progress (update mode).
    bool m_pageActive = false;
    std::uint16_t m_pageIndex = 0, m_lastPageIndex = 0;
    std::uint32_t m_pageChecksum = 0;
    std::size_t m_pageFill = 0;
    std::uint16_t m_pageSequence = 0;
    std::array<std::uint8_t, kAreaSize> m_pageBuffer{};
    std::vector<std::uint8_t> m_flash;
    std::vector<std::uint8_t> m_receiving; // image being received, page by page
    std::uint32_t m_nextPage = 0;          // the page expected next in this attempt
    bool m_imageComplete = false;          // the final page arrived after all before it

    // Faults.
    std::vector<PedalFault> m_faults;
    std::uint32_t m_repliesSinceFault = 0;
    std::uint32_t m_blocksSinceFault = 0;
    std::uint32_t m_lateMs = 0;
    bool m_silent = false;
    std::optional<std::uint32_t> m_returnAfterMs;

    PedalStats m_stats;
};

} // namespace sim
