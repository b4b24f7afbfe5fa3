/*
 * Acts as the pedal's firmware over 65-byte reports: a report ID byte, then a 64-byte frame of
 * marker 0xFF, payload length, payload and a checksum making all 64 bytes sum to zero.
 * acceptOutputReport checks the frame and the vendor and product, then hands the payload to
 * handleNormal or handleUpdate depending on the current product id. Every answer is built by reply
 * and passes through queueReply, where armed faults may drop, damage or delay it, into a ring that
 * takeReply drains in order once each entry's ready time has come. Callers supply the time in
 * milliseconds; advance performs a scheduled replug. Generation numbers tie host handles to one
 * connection, and plug, unplug and re-enumeration raise them so older handles stop working.
 */
#include "sim/pedal/PedalDevice.h"
#include "sim/pedal/FirmwareBytes.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace sim {
namespace {

using namespace firmware;

// Most data bytes per block; 11 header bytes plus 48 stays within the 61-byte payload limit.
constexpr std::size_t kMaxBlock = 48;

// The firmware's memory checksum: CRC-32/MPEG-2, bit by bit, over 32-bit
// little-endian words fed high byte first.
std::uint32_t memoryCrc(const std::uint8_t* data, std::size_t length)
{
    // Starts from all ones with no final inversion; bytes past the last whole four-byte word are
    // ignored, so 6 bytes are checksummed like their first 4.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t w = 0; w + 4 <= length; w += 4) {
        for (int b = 3; b >= 0; --b) {
            crc ^= std::uint32_t(data[w + static_cast<std::size_t>(b)]) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

std::uint32_t versionWord(PedalVersion v)
{
    // 1.2.3 becomes 0x010203.
    return std::uint32_t(v.major) << 16 | std::uint32_t(v.minor) << 8 | v.patch;
}

bool frameIsValid(const std::uint8_t* frame)
{
    if (frame[0] != 0xFF)
        return false;
    std::uint8_t sum = 0;
    for (int i = 0; i < 64; ++i)
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    return sum == 0;
}

bool readyBy(std::uint32_t readyAt, std::uint32_t now)
{
    // The difference is read as signed so the test stays right across the 32-bit wrap: readyAt
    // 0xFFFFFFF0 and now 0x10 give 0x20, which is ready.
    return static_cast<std::int32_t>(now - readyAt) >= 0;
}

} // namespace

std::optional<PedalVersion> parsePedalVersion(std::string_view text)
{
    PedalVersion v;
    unsigned parts[3];
    const char* p = text.data();
    const char* end = text.data() + text.size();
    // Needs exactly three decimal parts, each at most 255, with a dot between them and nothing
    // after: "1.2.3" passes, "1.2" and "1.2.3x" do not.
    for (int i = 0; i < 3; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc() || parts[i] > 255)
            return std::nullopt;
        p = next;
        if (i < 2) {
            if (p == end || *p != '.')
                return std::nullopt;
            ++p;
        }
    }
    if (p != end)
        return std::nullopt;
    v.major = static_cast<std::uint8_t>(parts[0]);
    v.minor = static_cast<std::uint8_t>(parts[1]);
    v.patch = static_cast<std::uint8_t>(parts[2]);
    return v;
}

std::optional<PedalFault> parsePedalFault(std::string_view text)
{
    static const std::pair<std::string_view, PedalFault::Kind> kinds[] = {
        {"drop-reply", PedalFault::Kind::DropReply},
        {"bad-checksum", PedalFault::Kind::BadChecksum},
        {"bad-marker", PedalFault::Kind::BadMarker},
        {"late", PedalFault::Kind::Late},
        {"silent", PedalFault::Kind::Silent},
        {"vanish-after-blocks", PedalFault::Kind::VanishAfterBlocks},
        {"return-after", PedalFault::Kind::ReturnAfter},
        {"no-page-ack", PedalFault::Kind::NoPageAck},
        {"vanish-after-page", PedalFault::Kind::VanishAfterPage},
        {"never-ack", PedalFault::Kind::NeverAck},
        {"refuse-page", PedalFault::Kind::RefusePage},
    };
    // The text is split at the first '='; without one the whole text is the name.
    std::string_view name = text, value;
    if (auto eq = text.find('='); eq != std::string_view::npos) {
        name = text.substr(0, eq);
        value = text.substr(eq + 1);
    }
    for (const auto& [kindName, kind] : kinds) {
        if (name != kindName)
            continue;
        const bool pageIndexed = kind == PedalFault::Kind::NoPageAck || kind == PedalFault::Kind::VanishAfterPage ||
                                 kind == PedalFault::Kind::RefusePage;
        // Page-indexed kinds default to page 0, the rest to 1; an empty value such as "late="
        // keeps that default.
        PedalFault fault{kind, pageIndexed ? 0u : 1u};
        if (!value.empty()) {
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fault.n);
            // Trailing characters after the number make the whole fault unknown.
            if (ec != std::errc() || end != value.data() + value.size())
                return std::nullopt;
        }
        return fault;
    }
    return std::nullopt;
}

PedalOptions::PedalOptions()
{
    // Every area starts as all 0xFF bytes.
    for (auto& a : areas)
        a.fill(0xFF);
}

PedalDevice::PedalDevice(PedalOptions options)
    : m_productId(options.updateMode ? kPedalUpdateProduct : kPedalNormalProduct), m_hardware(options.hardware),
      m_firmware(options.firmware), m_uniqueId(options.uniqueId), m_areas(options.areas),
      m_flashOut(std::move(options.flashOut))
{}

std::string PedalDevice::identity() const
{
    char text[32];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", kPedalVendor, m_productId);
    return text;
}

void PedalDevice::advance(std::uint32_t nowMs)
{
    // A replug happens only when a caller passes a time at or after m_replugAt, so it is applied
    // lazily by whichever call comes next.
    if (!m_plugged && m_replugAt && readyBy(*m_replugAt, nowMs)) {
        m_replugAt.reset();
        plug();
    }
}

bool PedalDevice::plugged(std::uint32_t nowMs)
{
    advance(nowMs);
    return m_plugged;
}

bool PedalDevice::generationAlive(std::uint32_t generation, std::uint32_t nowMs)
{
    advance(nowMs);
    return m_plugged && generation == m_generation;
}

void PedalDevice::unplug()
{
    if (!m_plugged)
        return;
    m_plugged = false;
    // An unplug made by hand also cancels a pending return.
    m_replugAt.reset();
    dropConnectionState();
}

void PedalDevice::plug()
{
    if (m_plugged)
        return;
    m_plugged = true;
    // Raised again here after dropConnectionState raised it on unplug, so an unplug and plug cycle
    // moves the generation by two and calls onChange twice.
    ++m_generation;
    if (onChange)
        onChange();
}

void PedalDevice::reenumerate(std::uint16_t productId)
{
    m_productId = productId;
    dropConnectionState();
}

void PedalDevice::dropConnectionState()
{
    // Handles of the old generation die with their pending replies and
    // transfers, as they do when a USB device goes away.
    ++m_generation;
    m_queueCount = 0;
    // Any area read or write in progress is forgotten.
    m_readArea = m_writeArea = -1;
    m_pageActive = false;
    if (onChange)
        onChange();
}

void PedalDevice::vanish(std::uint32_t nowMs)
{
    unplug();
    // Without a return-after fault the pedal stays away until a "plug" command.
    if (m_returnAfterMs)
        m_replugAt = nowMs + *m_returnAfterMs;
}

void PedalDevice::addFault(const PedalFault& fault)
{
    // Late, Silent and ReturnAfter are settings kept outside the fault list. The three
    // reply-damaging kinds share one counter, so arming any of them restarts the count for all
    // already armed: with drop-reply=2 the second reply after arming is lost.
    switch (fault.kind) {
    case PedalFault::Kind::Late:
        m_lateMs = fault.n;
        return;
    case PedalFault::Kind::Silent:
        m_silent = true;
        return;
    case PedalFault::Kind::ReturnAfter:
        m_returnAfterMs = fault.n;
        return;
    case PedalFault::Kind::DropReply:
    case PedalFault::Kind::BadChecksum:
    case PedalFault::Kind::BadMarker:
        m_repliesSinceFault = 0;
        break;
    case PedalFault::Kind::VanishAfterBlocks:
        m_blocksSinceFault = 0;
        break;
    default:
        break;
    }
    m_faults.push_back(fault);
}

void PedalDevice::clearFaults()
{
    // The reply and block counters keep their values.
    m_faults.clear();
    m_lateMs = 0;
    m_silent = false;
    m_returnAfterMs.reset();
}

std::string PedalDevice::control(std::string_view command, std::uint32_t nowMs, bool& ok)
{
    advance(nowMs);
    ok = true;
    if (command == "unplug") {
        unplug();
        return "unplugged";
    }
    if (command == "plug") {
        plug();
        return "plugged as " + identity();
    }
    if (command == "clear-faults") {
        clearFaults();
        return "faults cleared";
    }
    if (command == "status") {
        char text[256];
        // Fits the status line in 256 bytes; a longer one is cut by snprintf.
        std::snprintf(text, sizeof text, "%s %s frames=%u bad=%u area-writes=%u rejected=%u pages=%u images=%u",
                      m_plugged ? "plugged" : "unplugged", identity().c_str(), m_stats.framesReceived,
                      m_stats.badFrames, m_stats.areaWrites, m_stats.rejectedAreaWrites, m_stats.pagesWritten,
                      m_stats.imagesWritten);
        return text;
    }
    if (command.starts_with("fault ")) {
        if (auto fault = parsePedalFault(command.substr(6))) {
            addFault(*fault);
            return "fault armed";
        }
        ok = false;
        return "unknown fault: " + std::string(command.substr(6));
    }
    ok = false;
    return "unknown command: " + std::string(command);
}

bool PedalDevice::acceptOutputReport(std::uint32_t generation, const std::uint8_t* report, std::uint32_t nowMs)
{
    // The write fails only when the handle's generation is no longer current or the pedal is
    // unplugged; a frame the firmware ignores still counts as delivered.
    if (!generationAlive(generation, nowMs))
        return false;
    ++m_stats.framesReceived;
    const std::uint8_t* frame = report + 1; // report ID first
    if (report[0] != 0x00 || !frameIsValid(frame)) {
        ++m_stats.badFrames;
        return true; // the report was delivered; the firmware ignores it
    }
    std::size_t length = frame[1];
    // The length counts payload bytes from the vendor id on: 11 header bytes plus up to 50
    // argument bytes, since marker, length, 61 payload bytes and checksum fill the 64-byte frame.
    if (length < 11 || length > 61) {
        ++m_stats.badFrames;
        return true;
    }
    const std::uint8_t* payload = frame + 2;
    // A frame meant for the pedal's other product id, such as a normal-mode frame while in update
    // mode, is counted as foreign and ignored.
    if (le16(payload) != kPedalVendor || le16(payload + 2) != m_productId) {
        ++m_stats.foreignFrames;
        return true;
    }
    if (m_productId == kPedalUpdateProduct)
        handleUpdate(payload, length, nowMs);
    else
        handleNormal(payload, length, nowMs);
    return true;
}

void PedalDevice::handleNormal(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs)
{
    // Payload layout: vendor at 0-1, product at 2-3, kind at 4, length byte at 5, command at 6,
    // sequence at 7-8, arguments from 11.
    std::uint8_t command = payload[6];
    switch (command) {
    case kCmdReadVersions: {
        std::uint8_t args[12];
        put32(args, versionWord(m_hardware));
        put32(args + 4, versionWord(m_firmware));
        put32(args + 8, 0);
        reply(0x02, command, args, sizeof args, 0, 0, nowMs);
        break;
    }
    case kCmdReadUniqueId:
        reply(0x02, command, m_uniqueId.data(), m_uniqueId.size(), 0, 0, nowMs);
        break;
    case kCmdReadArea: {
        // Without the two area bytes at 11-12 the request gets no reply at all.
        if (length < 15)
            break;
        std::uint16_t area = le16(payload + 11);
        // The acknowledgement goes out even for an area out of range; m_readArea is then -1 and
        // the following next-block requests go unanswered.
        reply(0x02, command, nullptr, 0, 0, 0, nowMs); // acknowledgement
        m_readArea = area < kAreaCount ? area : -1;
        m_readOffset = 0;
        m_readSequence = 0;
        break;
    }
    case kCmdNextBlock: {
        if (m_readArea < 0)
            break; // nothing being read: the request after the last block
        std::size_t left = kAreaSize - m_readOffset;
        std::size_t n = left > kMaxBlock ? kMaxBlock : left;
        // The final block, the one with at most 48 bytes left, carries 0x3FFF instead of its
        // running number, and the length byte gives how many data bytes follow.
        std::uint16_t sequence = left <= kMaxBlock ? kLastBlock : m_readSequence;
        reply(0x02, kCmdDataBlock, m_areas[static_cast<std::size_t>(m_readArea)].data() + m_readOffset, n,
              static_cast<std::uint8_t>(n), sequence, nowMs);
        m_readOffset += n;
        ++m_readSequence;
        if (m_readOffset >= kAreaSize)
            m_readArea = -1;
        break;
    }
    case kCmdWriteArea:
        // A start needs the area twice plus a four-byte checksum: 11 + 2 + 2 + 4 = 19.
        if (length >= 19)
            handleAreaWriteStart(payload);
        break;
    case kCmdDataBlock:
        // Normal mode acknowledges every block; only the arrival counts.
        handleAreaDataBlock(payload, length);
        reply(0x02, kCmdDataBlock, nullptr, 0, 0, 0, nowMs);
        noteDataBlockForFaults(nowMs);
        break;
    case kCmdModeSwitch:
        // No reply: dropping the connection state also empties the reply queue.
        reenumerate(kPedalUpdateProduct);
        break;
    default:
        break;
    }
}

void PedalDevice::handleAreaWriteStart(const std::uint8_t* payload)
{
    std::uint16_t area = le16(payload + 11);
    std::uint16_t again = le16(payload + 13);
    // The area number must appear twice and agree, else the whole write is refused.
    m_writeArea = (area < kAreaCount && area == again) ? area : -1;
    if (m_writeArea < 0)
        ++m_stats.rejectedAreaWrites;
    m_writeChecksum = le32(payload + 15);
    m_writeOffset = 0;
    m_writeSequence = 0;
    m_writeBuffer.fill(0xFF);
}

bool PedalDevice::handleAreaDataBlock(const std::uint8_t* payload, std::size_t length)
{
    if (m_writeArea < 0)
        return false;
    std::size_t n = payload[5];
    std::uint16_t sequence = le16(payload + 7);
    bool last = sequence == kLastBlock;
    bool inOrder = last || sequence == m_writeSequence;
    // Blocks are numbered 0, 1, 2 and so on, the last may carry 0x3FFF instead, and the payload
    // length must be exactly 11 plus the block's byte count. Any bad block abandons the write, and
    // later blocks are ignored until a new start.
    if (n == 0 || n > kMaxBlock || length != 11 + n || !inOrder || m_writeOffset + n > kAreaSize) {
        ++m_stats.rejectedAreaWrites;
        m_writeArea = -1;
        return false;
    }
    std::memcpy(m_writeBuffer.data() + m_writeOffset, payload + 11, n);
    m_writeOffset += n;
    ++m_writeSequence;
    if (!last)
        return false;
    // The area is replaced only when the last block brings the total to exactly kAreaSize and the
    // CRC over the whole area equals the checksum given at the start.
    if (m_writeOffset == kAreaSize && memoryCrc(m_writeBuffer.data(), kAreaSize) == m_writeChecksum) {
        m_areas[static_cast<std::size_t>(m_writeArea)] = m_writeBuffer;
        ++m_stats.areaWrites;
    } else {
        ++m_stats.rejectedAreaWrites;
    }
    m_writeArea = -1;
    return true;
}

void PedalDevice::noteDataBlockForFaults(std::uint32_t nowMs)
{
    // Every normal-mode data block counts, taken or not; vanish-after-blocks=N unplugs at the Nth
    // since arming and is removed, so it fires once.
    ++m_blocksSinceFault;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->kind == PedalFault::Kind::VanishAfterBlocks && m_blocksSinceFault == it->n) {
            m_faults.erase(it);
            vanish(nowMs);
            return;
        }
    }
}

void PedalDevice::reply(std::uint8_t kind, std::uint8_t command, const std::uint8_t* args, std::size_t argLength,
                        std::uint8_t lengthByte, std::uint16_t sequence, std::uint32_t nowMs)
{
    // Zero-filled, so bytes 9-10 and unused argument bytes stay zero.
    std::array<std::uint8_t, kReportSize> report{};
    std::uint8_t* frame = report.data() + 1;
    std::uint8_t* payload = frame + 2;
    payload[0] = kPedalVendor & 0xFF;
    payload[1] = kPedalVendor >> 8;
    payload[2] = m_productId & 0xFF;
    payload[3] = m_productId >> 8;
    payload[4] = kind;
    payload[5] = lengthByte;
    payload[6] = command;
    payload[7] = sequence & 0xFF;
    payload[8] = sequence >> 8;
    if (argLength)
        std::memcpy(payload + 11, args, argLength);
    frame[0] = 0xFF;
    frame[1] = static_cast<std::uint8_t>(11 + argLength);
    std::uint8_t sum = 0;
    for (int i = 0; i < 63; ++i)
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    // Makes the 64 frame bytes sum to zero modulo 256, the rule frameIsValid checks.
    frame[63] = static_cast<std::uint8_t>(0x100 - sum);
    queueReply(report, nowMs);
}

void PedalDevice::queueReply(const std::array<std::uint8_t, kReportSize>& report, std::uint32_t nowMs)
{
    // A silent pedal queues nothing and does not advance the reply counter.
    if (m_silent)
        return;
    ++m_repliesSinceFault;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // Only a fault whose n equals the current reply count acts, and the first such one in the
        // list wins.
        if (m_repliesSinceFault != it->n)
            continue;
        if (it->kind == PedalFault::Kind::DropReply) {
            m_faults.erase(it);
            return;
        }
        if (it->kind == PedalFault::Kind::BadChecksum || it->kind == PedalFault::Kind::BadMarker) {
            // BadChecksum alters the frame's last byte so the sum is no longer zero; BadMarker
            // replaces the 0xFF marker. The damaged copy is queued first and the intact report
            // after it, so the host receives both.
            auto damaged = report;
            if (it->kind == PedalFault::Kind::BadChecksum)
                damaged[64] ^= 0x5A;
            else
                damaged[1] = 0xFE;
            m_faults.erase(it);
            queueReply(damaged, nowMs);
            --m_repliesSinceFault; // the damaged copy does not count as a reply
            break;
        }
    }
    // The ring holds kQueueSize replies; when it is full the oldest gives way to the newest.
    if (m_queueCount == kQueueSize) { // the host is not fetching; oldest goes
        m_queueHead = (m_queueHead + 1) % kQueueSize;
        --m_queueCount;
    }
    // Each reply becomes ready after the late delay, which is 0 unless a late fault is set.
    m_queue[(m_queueHead + m_queueCount) % kQueueSize] = {report, nowMs + m_lateMs};
    ++m_queueCount;
}

bool PedalDevice::takeReply(std::uint32_t generation, std::uint32_t nowMs, std::uint8_t* report)
{
    if (!generationAlive(generation, nowMs) || m_queueCount == 0)
        return false;
    const Pending& next = m_queue[m_queueHead];
    // Strictly in order: a head not yet ready holds back every reply behind it.
    if (!readyBy(next.readyAt, nowMs))
        return false;
    std::memcpy(report, next.report.data(), kReportSize);
    m_queueHead = (m_queueHead + 1) % kQueueSize;
    --m_queueCount;
    return true;
}

std::optional<std::uint32_t> PedalDevice::nextReplyReadyAt() const
{
    // Reports the head's ready time without checking the generation or whether the pedal is
    // plugged.
    if (m_queueCount == 0)
        return std::nullopt;
    return m_queue[m_queueHead].readyAt;
}

} // namespace sim
