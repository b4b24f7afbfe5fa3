/*
 * Simulates a device that talks in SysEx messages. receive() checks the frame, then dispatches on
 * byte 5: kind 2 carries host commands, while kinds 3 and 4 accept or refuse the pages the device
 * sends. Incoming firmware or tempo-map pages arrive as a header followed by packets of 7-bit
 * groups; onPageHeader and onPacket collect them, and finishPage checks each page, answers, and
 * hands finished images to m_store. Outgoing tempo maps go one page at a time through
 * sendTempoMapPage, which waits for the host's answer. Faults from the options inject refusals,
 * silence and damaged packets.
 */
#include "sim/metronome/MetronomeDevice.h"

#include <cstring>
#include <sstream>

namespace metronome {
namespace {

// Message layout as the device reads it.
constexpr uint8_t kSysExStart = 0xF0;
constexpr uint8_t kSysExEnd = 0xF7;
// Bytes 0-4 of every message must equal these, and the last byte must be kSysExEnd, or receive()
// ignores the message.
constexpr uint8_t kManufacturer0 = 0x00, kManufacturer1 = 0x40, kManufacturer2 = 0x70, kDeviceId = 0x01;

// Command ids travel in byte 7. Replies reuse the same ids: kNextPage with kind 3 asks for the
// next page, and with kind 4 it refuses the current one.
enum : uint8_t {
    kFirmwarePacket = 1,
    kNextPage = 2,
    kFirmwareHeader = 3,
    kTransferComplete = 4,
    kAskHardware = 19,
    kHardware = 20,
    kAskFirmware = 21,
    kFirmwareVer = 22,
    kAskTempoMaps = 23,
    kTempoHeader = 24,
    kTempoPacket = 25,
    kConnect = 32,
    kConnected = 33,
    kAskBoot = 34,
    kBoot = 35,
    kClearTempoMaps = 36,
};

// Page n of an image occupies bytes n*1024 up to (n+1)*1024.
constexpr unsigned kPageBytes = 1024;
// 16383, the largest value two 7-bit bytes can hold; it marks the last packet of a page in place
// of its running number.
constexpr unsigned kFinalPacket = 127 * 128 + 127;

// Two 7-bit bytes, high first: {2, 44} gives 2*128 + 44 = 300.
unsigned read14(const uint8_t* p)
{
    return (p[0] & 0x7F) << 7 | (p[1] & 0x7F);
}

uint32_t read32(const uint8_t* p)
{
    // p[0] holds the four top bits, p[1..4] the bytes most significant first.
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k) {
        uint32_t byte = p[1 + k] & 0x7F;
        // Example: {8, 0, 0, 0, 1} gives 0x80000001, because bit 8 restores the top bit of the
        // first byte.
        if (p[0] & (8 >> k))
            byte |= 0x80;
        value = value << 8 | byte;
    }
    return value;
}

// The inverse of read32, as five bytes: 0x80000001 becomes {8, 0, 0, 0, 1}.
void write32(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t tops = 0;
    uint8_t bytes[4];
    for (int k = 0; k < 4; ++k) {
        const uint8_t byte = static_cast<uint8_t>(value >> (24 - 8 * k));
        if (byte & 0x80)
            tops |= static_cast<uint8_t>(8 >> k);
        bytes[k] = byte & 0x7F;
    }
    out.push_back(tops);
    out.insert(out.end(), bytes, bytes + 4);
}

void write14(std::vector<uint8_t>& out, unsigned value)
{
    // Larger values are clamped to kFinalPacket, so anything past 16383 reads as the last-packet
    // marker.
    if (value > kFinalPacket)
        value = kFinalPacket;
    out.push_back(static_cast<uint8_t>(value / 128));
    out.push_back(static_cast<uint8_t>(value % 128));
}

// 224 zero bytes with a fixed header; bytes 4-5 hold 224, low byte first, which finishPage reads
// as the image's total length.
std::vector<uint8_t> emptyImage()
{
    std::vector<uint8_t> image(224, 0);
    image[0] = 'T';
    image[1] = 'P';
    image[2] = 'L';
    image[3] = 2;
    image[4] = 224 & 0xFF;
    image[5] = 0;
    image[6] = 9;
    return image;
}

} // namespace

// Accepts "name" or "name=n", with n = 0 when there is no '='. std::stoi reads a leading number
// and ignores what follows, so "nack-page=2x" gives 2, while text with no number throws and is
// refused. out is written only when true is returned.
bool parseFault(const std::string& text, Fault& out)
{
    std::string name = text;
    int n = 0;
    const auto eq = text.find('=');
    if (eq != std::string::npos) {
        name = text.substr(0, eq);
        try {
            n = std::stoi(text.substr(eq + 1));
        } catch (...) {
            return false;
        }
    }
    if (name == "nack-page")
        out = Fault{Fault::NackPage, n};
    else if (name == "silent-page")
        out = Fault{Fault::SilentPage, n};
    else if (name == "silent")
        out = Fault{Fault::Silent, n};
    else if (name == "damage-packet")
        out = Fault{Fault::DamagePacket, n};
    else if (name == "reject-firmware")
        out = Fault{Fault::RejectFirmware, n};
    else if (name == "stuck-input" && n >= 0)
        out = Fault{Fault::StuckInput, n};
    else
        return false;
    return true;
}

// Returns n of the first StuckInput fault, or -1 when there is none.
int stuckInputAfter(const std::vector<Fault>& faults)
{
    for (const Fault& f : faults)
        if (f.kind == Fault::StuckInput)
            return f.n;
    return -1;
}

// Dots are skipped wherever they stand, so "1.2.3.4.5", "12345" and "1..2345" all give
// {1,2,3,4,5}. Any other character, or a digit count other than five, fails before out is touched.
bool parseVersion(const std::string& text, std::array<uint8_t, 5>& out)
{
    std::vector<uint8_t> digits;
    for (char c : text) {
        if (c == '.')
            continue;
        if (c < '0' || c > '9')
            return false;
        digits.push_back(static_cast<uint8_t>(c - '0'));
    }
    if (digits.size() != 5)
        return false;
    for (int i = 0; i < 5; ++i)
        out[i] = digits[i];
    return true;
}

// An MSB-first CRC with polynomial 0x04C11DB7, starting from all ones and with no final inversion.
// Each four-byte word is fed from its last byte to its first, and one to three trailing bytes past
// the last whole word are left out; sender and receiver both use this function.
uint32_t MetronomeDevice::pageCrc(const uint8_t* data, size_t length)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t word = 0; word + 4 <= length; word += 4) {
        for (int k = 3; k >= 0; --k) {
            crc ^= uint32_t(data[word + k]) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

MetronomeDevice::MetronomeDevice(Options options, Send send) : m_options(std::move(options)), m_send(std::move(send))
{
    // Tempo maps start from the options; received images replace them and a clear command empties
    // them.
    m_tempoMaps = m_options.tempoMaps;
}

void MetronomeDevice::log(const std::string& text)
{
    if (m_log)
        m_log(text);
}

// Finds the first unused fault of the kind without marking it used, so the fault stays in force;
// its n is copied out when asked for.
bool MetronomeDevice::hasFault(Fault::Kind kind, int* n) const
{
    for (const Fault& f : m_options.faults)
        if (f.kind == kind && !f.used) {
            if (n)
                *n = f.n;
            return true;
        }
    return false;
}

// Consumes a fault for one occasion: the first unused fault of this kind with exactly this n is
// marked used. So nack-page=2 refuses page 2 once, and the resent page is judged normally.
bool MetronomeDevice::takeFault(Fault::Kind kind, int n)
{
    for (Fault& f : m_options.faults)
        if (f.kind == kind && !f.used && f.n == n) {
            f.used = true;
            return true;
        }
    return false;
}

// Frame layout: kind in byte 5, id in byte 7, b8 in byte 8, zeros in bytes 6 and 9-11, then extra
// and the end byte. While silent, nothing goes out at all.
void MetronomeDevice::reply(uint8_t kind, uint8_t id, std::vector<uint8_t> extra, uint8_t b8)
{
    if (m_silentNow || hasFault(Fault::Silent))
        return;
    std::vector<uint8_t> m{
        kSysExStart, kManufacturer0, kManufacturer1, kManufacturer2, kDeviceId, kind, 0, id, b8, 0, 0, 0};
    m.insert(m.end(), extra.begin(), extra.end());
    m.push_back(kSysExEnd);
    m_send(std::move(m));
}

void MetronomeDevice::receive(const uint8_t* m, size_t size)
{
    // Checks the length, the five prefix bytes and the end byte.
    if (size < 9 || m[0] != kSysExStart || m[1] != kManufacturer0 || m[2] != kManufacturer1 || m[3] != kManufacturer2 ||
        m[4] != kDeviceId || m[size - 1] != kSysExEnd) {
        log("ignored a message that is not ours");
        return;
    }
    const uint8_t kind = m[5];
    const uint8_t id = m[7];
    if (kind == 3) { // the host acknowledges our tempo-map pages
        if (!m_outActive)
            return;
        // Each request for the next page advances the page counter, and once it passes the last
        // page sendTempoMapPage ends the transfer.
        if (id == kNextPage) {
            ++m_outPage;
            sendTempoMapPage();
        } else if (id == kTransferComplete) {
            m_outActive = false;
            log("host received the tempo maps");
        }
        return;
    }
    // Kind 4 is a refusal, with the packet number in bytes 8-9.
    if (kind == 4) {
        ++m_stats.nacksReceived;
        std::ostringstream s;
        s << "host refused packet " << read14(&m[8]) << " of page " << m_outPage;
        log(s.str());
        if (m_outActive) {
            // The page goes again, header first; the host drops what it
            // kept of the refused one.
            log("page " + std::to_string(m_outPage) + " sent again");
            sendTempoMapPage();
        }
        return;
    }
    // Messages of any other kind are dropped without a log line.
    if (kind != 2)
        return;
    switch (id) {
    case kConnect:
        log("connect");
        reply(3, kConnected);
        break;
    case kAskBoot:
        reply(3, kBoot, {}, m_options.boot ? 1 : 0); // the flag travels in frame byte 8
        break;
    case kAskFirmware:
        reply(3, kFirmwareVer, std::vector<uint8_t>(m_options.firmware.begin(), m_options.firmware.end()));
        break;
    case kAskHardware:
        reply(3, kHardware, std::vector<uint8_t>(m_options.hardware.begin(), m_options.hardware.end()));
        break;
    case kAskTempoMaps:
        // In boot mode the device sends no tempo maps and gives no answer.
        if (m_options.boot) {
            log("tempo maps asked in boot mode: ignored");
            break;
        }
        // Starts over from page 0 even while a transfer is running, and also restarts the packet
        // count that DamagePacket faults are matched against.
        m_out = outgoingImage();
        m_outPage = 0;
        m_outActive = true;
        m_outPacketCounter = 0;
        sendTempoMapPage();
        break;
    case kClearTempoMaps:
        log("tempo maps cleared");
        // Both the device's copy and the stored image are emptied; a later request then sends
        // emptyImage.
        m_tempoMaps.clear();
        if (m_store)
            m_store("tempo-maps", emptyImage());
        break;
    case kFirmwareHeader:
    case kTempoHeader:
        onPageHeader(m, size, id == kFirmwareHeader);
        break;
    case kFirmwarePacket:
    case kTempoPacket:
        onPacket(m, size, id == kFirmwarePacket);
        break;
    default:
        log("unknown command");
        break;
    }
}

// The result is never empty, so a request always produces at least one page.
std::vector<uint8_t> MetronomeDevice::outgoingImage() const
{
    return m_tempoMaps.empty() ? emptyImage() : m_tempoMaps;
}

void MetronomeDevice::onPageHeader(const uint8_t* m, size_t size, bool firmware)
{
    // 22 bytes = the 12-byte prefix, page (2), last page (2), CRC (5) and the end byte.
    if (size != 22) {
        log("page header of a wrong size");
        return;
    }
    if (firmware && !m_options.boot) {
        log("firmware page in normal mode: ignored");
        return;
    }
    ++m_stats.pagesReceived;
    // A new header drops any page that was half received.
    m_inActive = true;
    m_inFirmware = firmware;
    m_inBroken = false;
    m_inPage = read14(&m[12]);
    m_inLast = read14(&m[14]);
    m_inCrc = read32(&m[16]);
    m_nextPacket = 0;
    m_pageData.clear();
    // Page 0 starts a new image, while later pages add to the current one, so a transfer has to
    // begin with page 0.
    if (m_inPage == 0) {
        m_assembly.clear();
        m_assembled = 0;
    }
}

void MetronomeDevice::onPacket(const uint8_t* m, size_t size, bool firmware)
{
    // Packets that come before any header, or that belong to the other transfer type, are dropped.
    if (!m_inActive || firmware != m_inFirmware)
        return;
    ++m_stats.packetsReceived;
    const unsigned index = read14(&m[8]);
    const unsigned declared = m[6];
    // Byte 6 counts the bytes between offset 12 and the end byte. A wrong count or a gap in the
    // numbering marks the page broken, but its data is still collected so that finishPage can
    // refuse the whole page.
    if (size < 13 || declared != size - 13 || (index != m_nextPacket && index != kFinalPacket))
        m_inBroken = true;
    // Groups of one header byte and up to four data bytes.
    size_t at = 12;
    // Each group is one byte of top bits followed by up to four 7-bit data bytes.
    const size_t end = size - 1;
    while (at < end) {
        const uint8_t tops = m[at++];
        for (int k = 0; k < 4 && at < end; ++k) {
            uint8_t b = m[at++];
            // A data byte that already has its top bit set cannot come from the encoding, so the
            // page is marked broken.
            if (b & 0x80)
                m_inBroken = true;
            if (tops & (8 >> k))
                b |= 0x80;
            m_pageData.push_back(b);
        }
    }
    ++m_nextPacket;
    // Only the packet marked final closes the page; without it the page stays open.
    if (index == kFinalPacket)
        finishPage();
}

void MetronomeDevice::finishPage()
{
    m_inActive = false;
    const unsigned page = m_inPage;
    int silentFrom = 0;
    // From page silentFrom on, the device answers nothing for the rest of the run, and the page is
    // neither accepted nor refused.
    if (hasFault(Fault::SilentPage, &silentFrom) && static_cast<int>(page) >= silentFrom) {
        log("silent from page " + std::to_string(silentFrom));
        m_silentNow = true;
        return;
    }
    const uint32_t crc = pageCrc(m_pageData.data(), m_pageData.size());
    std::string why;
    // An injected refusal is checked first, so it applies even to a sound page.
    if (takeFault(Fault::NackPage, static_cast<int>(page)))
        why = "fault";
    else if (m_inBroken)
        why = "damaged packets";
    else if (crc != m_inCrc)
        why = "CRC mismatch";
    else if (m_pageData.size() > kPageBytes || m_pageData.empty())
        why = "page size";
    if (!why.empty()) {
        ++m_stats.pagesRefused;
        log("page " + std::to_string(page) + " refused (" + why + ")");
        reply(4, kNextPage);
        return;
    }
    ++m_stats.pagesAccepted;
    // Page n is copied to offset n*1024. A page that is resent overwrites its earlier copy, and
    // the assembly only ever grows.
    const size_t offset = size_t(page) * kPageBytes;
    if (m_assembly.size() < offset + m_pageData.size())
        m_assembly.resize(offset + m_pageData.size());
    std::memcpy(&m_assembly[offset], m_pageData.data(), m_pageData.size());
    // This is where the latest page ends, not a running total of bytes.
    m_assembled = offset + m_pageData.size();

    // Firmware is complete at the declared last page or at the first page shorter than 1024 bytes.
    bool complete = page >= m_inLast || m_pageData.size() < kPageBytes;
    if (!m_inFirmware && m_assembly.size() >= 6) {
        // A tempo-map image says how long it is (header bytes 4-5).
        const size_t total = m_assembly[4] | m_assembly[5] << 8;
        complete = m_assembled >= total || m_pageData.size() < kPageBytes;
    }
    log("page " + std::to_string(page) + " accepted (" + std::to_string(m_pageData.size()) + " bytes)");
    if (!complete) {
        reply(3, kNextPage);
        return;
    }
    ++m_stats.transfersCompleted;
    if (m_inFirmware) {
        // Only a RejectFirmware fault whose n is 0 is taken; the image is then not kept, and the
        // transfer is refused.
        if (takeFault(Fault::RejectFirmware, 0)) {
            log("firmware rejected (fault)");
            reply(4, kTransferComplete);
            return;
        }
        m_firmware = m_assembly;
        log("firmware received: " + std::to_string(m_firmware.size()) + " bytes");
        if (m_store)
            m_store("firmware", m_firmware);
    } else {
        m_tempoMaps = m_assembly;
        log("tempo maps received: " + std::to_string(m_tempoMaps.size()) + " bytes");
        if (m_store)
            m_store("tempo-maps", m_tempoMaps);
    }
    reply(3, kTransferComplete);
}

void MetronomeDevice::sendTempoMapPage()
{
    // Rounds up: 224 bytes make 1 page and 2000 bytes make 2.
    const size_t pages = (m_out.size() + kPageBytes - 1) / kPageBytes;
    if (m_outPage >= pages) {
        m_outActive = false;
        return;
    }
    // While silent nothing is sent, but m_outActive stays set.
    if (m_silentNow || hasFault(Fault::Silent))
        return;
    const size_t begin = size_t(m_outPage) * kPageBytes;
    const size_t length = std::min<size_t>(kPageBytes, m_out.size() - begin);
    const uint8_t* page = m_out.data() + begin;

    std::vector<uint8_t> header{
        kSysExStart, kManufacturer0, kManufacturer1, kManufacturer2, kDeviceId, 2, 0, kTempoHeader, 0, 0, 0, 0};
    // Page number, last page index and CRC, in the layout that onPageHeader reads.
    write14(header, m_outPage);
    write14(header, static_cast<unsigned>(pages - 1));
    write32(header, pageCrc(page, length));
    header.push_back(kSysExEnd);
    m_send(std::move(header));
    ++m_stats.pagesSent;

    size_t at = 0;
    unsigned packet = 0;
    while (at < length) {
        // Seven groups of four carry up to 28 data bytes per packet. The packet that carries the
        // last 28 bytes or fewer is numbered kFinalPacket: a 224-byte page goes as packets 0-6 and
        // then the final one, and a 1024-byte page goes as packets 0-35 and then a final packet of
        // 16 bytes.
        const bool last = length - at <= 28;
        std::vector<uint8_t> p{kSysExStart, kManufacturer0, kManufacturer1, kManufacturer2, kDeviceId, 2,
                               0,           kTempoPacket};
        write14(p, last ? kFinalPacket : packet);
        p.push_back(0);
        p.push_back(0);
        for (int g = 0; g < 7 && at < length; ++g) {
            const size_t n = std::min<size_t>(4, length - at);
            uint8_t tops = 0;
            for (size_t k = 0; k < n; ++k)
                if (page[at + k] & 0x80)
                    tops |= static_cast<uint8_t>(8 >> k);
            p.push_back(tops);
            for (size_t k = 0; k < n; ++k)
                p.push_back(page[at + k] & 0x7F);
            at += n;
        }
        // Counts the payload between byte 12 and the end byte, which receive checks as size - 13.
        p[6] = static_cast<uint8_t>(p.size() - 12);
        p.push_back(kSysExEnd);
        // The counter runs over all pages and resends since the last request, so damage-packet=n
        // hits the nth packet sent in total; byte 14 is the second data byte of the first group.
        if (takeFault(Fault::DamagePacket, m_outPacketCounter)) {
            // A byte with its top bit set inside the payload.
            if (p.size() > 14)
                p[14] |= 0x80;
            log("damaged packet " + std::to_string(m_outPacketCounter));
        }
        ++m_outPacketCounter;
        m_send(std::move(p));
        ++packet;
    }
}

} // namespace metronome
