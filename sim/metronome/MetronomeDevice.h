#pragma once
// The metronome's side of the system-exclusive protocol, built only from
// the bytes it receives. Deliberately shares no code with Tempolor's
// protocol (its own framing, packing and CRC), so that a fault made the same
// way on both sides cannot hide.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace metronome {

struct Fault {
    enum Kind {
        NackPage,       // refuse page N once (negative CMD_REQUEST_NEXT_PAGE)
        SilentPage,     // stop answering from page N of an incoming transfer on
        Silent,         // answer nothing at all
        DamagePacket,   // damage outgoing tempo-map data packet N (0-based, counted over the transfer)
        RejectFirmware, // answer the last firmware page with a negative CMD_FIRMWARE_TRANSFER_COMPLETE
        StuckInput,     // after N messages from the host, stop taking its input (the transport's fault:
                        // the MIDI system's queue towards the device fills, and the host's send blocks)
    };
    Kind kind;
    int n = 0;
    bool used = false;
};

// "nack-page=2", "silent", ... ; false for an unknown text.
bool parseFault(const std::string& text, Fault& out);
// The number of host messages after which the input stops draining
// (stuck-input=N); -1 without that fault.
int stuckInputAfter(const std::vector<Fault>& faults);
// "1.02.03" -> {1,0,2,0,3}; false unless five digits (dots ignored).
bool parseVersion(const std::string& text, std::array<uint8_t, 5>& out);

struct Options {
    bool boot = false;
    std::array<uint8_t, 5> hardware{1, 0, 0, 0, 0};
    std::array<uint8_t, 5> firmware{1, 0, 2, 0, 3};
    std::vector<uint8_t> tempoMaps; // the stored image as in a .tpl file; empty: an empty image
    std::vector<Fault> faults;
};

struct Stats {
    int pagesReceived = 0; // incoming page headers
    int pagesAccepted = 0;
    int pagesRefused = 0; // negative acknowledgements sent
    int packetsReceived = 0;
    int nacksReceived = 0; // the host's negative acknowledgements of our packets
    int pagesSent = 0;
    int transfersCompleted = 0;
};

class MetronomeDevice {
public:
    using Send = std::function<void(std::vector<uint8_t>)>;
    using Log = std::function<void(const std::string&)>;
    // kind: "tempo-maps" or "firmware"; the bytes received.
    using Store = std::function<void(const std::string& kind, const std::vector<uint8_t>& bytes)>;

    MetronomeDevice(Options options, Send send);
    void setLog(Log log) { m_log = std::move(log); }
    void setStore(Store store) { m_store = std::move(store); }

    // One complete message from the host.
    void receive(const uint8_t* data, size_t size);

    const std::vector<uint8_t>& storedTempoMaps() const { return m_tempoMaps; }
    const std::vector<uint8_t>& firmware() const { return m_firmware; }
    const Stats& stats() const { return m_stats; }
    bool bootMode() const { return m_options.boot; }

    // Its own page CRC (CRC-32/MPEG-2 over whole little-endian words fed
    // most significant byte first), computed bit by bit.
    static uint32_t pageCrc(const uint8_t* data, size_t length);

private:
    void reply(uint8_t kind, uint8_t id, std::vector<uint8_t> extra = {}, uint8_t b8 = 0);
    void log(const std::string& text);
    bool takeFault(Fault::Kind kind, int n);
    bool hasFault(Fault::Kind kind, int* n = nullptr) const;
    void onPageHeader(const uint8_t* m, size_t size, bool firmware);
    void onPacket(const uint8_t* m, size_t size, bool firmware);
    void finishPage();
    void sendTempoMapPage();
    std::vector<uint8_t> outgoingImage() const;

    Options m_options;
    Send m_send;
    Log m_log;
    Store m_store;
    Stats m_stats;
    std::vector<uint8_t> m_tempoMaps;
    std::vector<uint8_t> m_firmware;

    // incoming page
    bool m_inActive = false;
    bool m_inFirmware = false;
    bool m_inBroken = false;
    unsigned m_inPage = 0;
    unsigned m_inLast = 0;
    uint32_t m_inCrc = 0;
    unsigned m_nextPacket = 0;
    std::vector<uint8_t> m_pageData;
    std::vector<uint8_t> m_assembly; // pages placed by index
    size_t m_assembled = 0;          // bytes up to the end of the last accepted page
    bool m_silentNow = false;

    // outgoing tempo maps
    std::vector<uint8_t> m_out;
    unsigned m_outPage = 0;
    bool m_outActive = false;
    int m_outPacketCounter = 0;
};

} // namespace metronome
