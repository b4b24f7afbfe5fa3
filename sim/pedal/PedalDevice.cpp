#include "sim/pedal/PedalDevice.h"
#include "sim/pedal/FirmwareBytes.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace sim {
namespace {

using namespace firmware;

constexpr std::size_t kMaxBlock = 48;


// The firmware's memory checksum: CRC-32/MPEG-2, bit by bit, over 32-bit
// little-endian words fed high byte first.
std::uint32_t memoryCrc(const std::uint8_t* data, std::size_t length)
{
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
    return static_cast<std::int32_t>(now - readyAt) >= 0;
}

} // namespace

std::optional<PedalVersion> parsePedalVersion(std::string_view text)
{
    PedalVersion v;
    unsigned parts[3];
    const char* p = text.data();
    const char* end = text.data() + text.size();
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
    };
    std::string_view name = text, value;
    if (auto eq = text.find('='); eq != std::string_view::npos) {
        name = text.substr(0, eq);
        value = text.substr(eq + 1);
    }
    for (const auto& [kindName, kind] : kinds) {
        if (name != kindName)
            continue;
        PedalFault fault{kind, kind == PedalFault::Kind::NoPageAck || kind == PedalFault::Kind::VanishAfterPage ? 0u : 1u};
        if (!value.empty()) {
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), fault.n);
            if (ec != std::errc() || end != value.data() + value.size())
                return std::nullopt;
        }
        return fault;
    }
    return std::nullopt;
}

PedalOptions::PedalOptions()
{
    for (auto& a : areas)
        a.fill(0xFF);
}

PedalDevice::PedalDevice(PedalOptions options)
    : productId_(options.updateMode ? kPedalUpdateProduct : kPedalNormalProduct),
      hardware_(options.hardware),
      firmware_(options.firmware),
      uniqueId_(options.uniqueId),
      areas_(options.areas),
      flashOut_(std::move(options.flashOut))
{
}

std::string PedalDevice::identity() const
{
    char text[32];
    std::snprintf(text, sizeof text, "vid_%04x&pid_%04x", kPedalVendor, productId_);
    return text;
}

void PedalDevice::advance(std::uint32_t nowMs)
{
    if (!plugged_ && replugAt_ && readyBy(*replugAt_, nowMs)) {
        replugAt_.reset();
        plug();
    }
}

bool PedalDevice::plugged(std::uint32_t nowMs)
{
    advance(nowMs);
    return plugged_;
}

bool PedalDevice::generationAlive(std::uint32_t generation, std::uint32_t nowMs)
{
    advance(nowMs);
    return plugged_ && generation == generation_;
}

void PedalDevice::unplug()
{
    if (!plugged_)
        return;
    plugged_ = false;
    replugAt_.reset();
    dropConnectionState();
}

void PedalDevice::plug()
{
    if (plugged_)
        return;
    plugged_ = true;
    ++generation_;
    if (onChange)
        onChange();
}

void PedalDevice::reenumerate(std::uint16_t productId)
{
    productId_ = productId;
    dropConnectionState();
}

void PedalDevice::dropConnectionState()
{
    // Handles of the old generation die with their pending replies and
    // transfers, as they do when a USB device goes away.
    ++generation_;
    queueCount_ = 0;
    readArea_ = writeArea_ = -1;
    pageActive_ = false;
    if (onChange)
        onChange();
}

void PedalDevice::vanish(std::uint32_t nowMs)
{
    unplug();
    if (returnAfterMs_)
        replugAt_ = nowMs + *returnAfterMs_;
}

void PedalDevice::addFault(const PedalFault& fault)
{
    switch (fault.kind) {
    case PedalFault::Kind::Late:
        lateMs_ = fault.n;
        return;
    case PedalFault::Kind::Silent:
        silent_ = true;
        return;
    case PedalFault::Kind::ReturnAfter:
        returnAfterMs_ = fault.n;
        return;
    case PedalFault::Kind::DropReply:
    case PedalFault::Kind::BadChecksum:
    case PedalFault::Kind::BadMarker:
        repliesSinceFault_ = 0;
        break;
    case PedalFault::Kind::VanishAfterBlocks:
        blocksSinceFault_ = 0;
        break;
    default:
        break;
    }
    faults_.push_back(fault);
}

void PedalDevice::clearFaults()
{
    faults_.clear();
    lateMs_ = 0;
    silent_ = false;
    returnAfterMs_.reset();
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
        std::snprintf(text, sizeof text,
                      "%s %s frames=%u bad=%u area-writes=%u rejected=%u pages=%u images=%u",
                      plugged_ ? "plugged" : "unplugged", identity().c_str(), stats_.framesReceived,
                      stats_.badFrames, stats_.areaWrites, stats_.rejectedAreaWrites, stats_.pagesWritten,
                      stats_.imagesWritten);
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
    if (!generationAlive(generation, nowMs))
        return false;
    ++stats_.framesReceived;
    const std::uint8_t* frame = report + 1; // report ID first
    if (report[0] != 0x00 || !frameIsValid(frame)) {
        ++stats_.badFrames;
        return true; // the report was delivered; the firmware ignores it
    }
    std::size_t length = frame[1];
    if (length < 11 || length > 61) {
        ++stats_.badFrames;
        return true;
    }
    const std::uint8_t* payload = frame + 2;
    if (le16(payload) != kPedalVendor || le16(payload + 2) != productId_) {
        ++stats_.foreignFrames;
        return true;
    }
    if (productId_ == kPedalUpdateProduct)
        handleUpdate(payload, length, nowMs);
    else
        handleNormal(payload, length, nowMs);
    return true;
}

void PedalDevice::handleNormal(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs)
{
    std::uint8_t command = payload[6];
    switch (command) {
    case kCmdReadVersions: {
        std::uint8_t args[12];
        put32(args, versionWord(hardware_));
        put32(args + 4, versionWord(firmware_));
        put32(args + 8, 0);
        reply(0x02, command, args, sizeof args, 0, 0, nowMs);
        break;
    }
    case kCmdReadUniqueId:
        reply(0x02, command, uniqueId_.data(), uniqueId_.size(), 0, 0, nowMs);
        break;
    case kCmdReadArea: {
        if (length < 15)
            break;
        std::uint16_t area = le16(payload + 11);
        reply(0x02, command, nullptr, 0, 0, 0, nowMs); // acknowledgement
        readArea_ = area < kAreaCount ? area : -1;
        readOffset_ = 0;
        readSequence_ = 0;
        break;
    }
    case kCmdNextBlock: {
        if (readArea_ < 0)
            break; // nothing being read: the request after the last block
        std::size_t left = kAreaSize - readOffset_;
        std::size_t n = left > kMaxBlock ? kMaxBlock : left;
        std::uint16_t sequence = left <= kMaxBlock ? kLastBlock : readSequence_;
        reply(0x02, kCmdDataBlock, areas_[static_cast<std::size_t>(readArea_)].data() + readOffset_, n,
              static_cast<std::uint8_t>(n), sequence, nowMs);
        readOffset_ += n;
        ++readSequence_;
        if (readOffset_ >= kAreaSize)
            readArea_ = -1;
        break;
    }
    case kCmdWriteArea:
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
    writeArea_ = (area < kAreaCount && area == again) ? area : -1;
    if (writeArea_ < 0)
        ++stats_.rejectedAreaWrites;
    writeChecksum_ = le32(payload + 15);
    writeOffset_ = 0;
    writeSequence_ = 0;
    writeBuffer_.fill(0xFF);
}

bool PedalDevice::handleAreaDataBlock(const std::uint8_t* payload, std::size_t length)
{
    if (writeArea_ < 0)
        return false;
    std::size_t n = payload[5];
    std::uint16_t sequence = le16(payload + 7);
    bool last = sequence == kLastBlock;
    bool inOrder = last || sequence == writeSequence_;
    if (n == 0 || n > kMaxBlock || length != 11 + n || !inOrder || writeOffset_ + n > kAreaSize) {
        ++stats_.rejectedAreaWrites;
        writeArea_ = -1;
        return false;
    }
    std::memcpy(writeBuffer_.data() + writeOffset_, payload + 11, n);
    writeOffset_ += n;
    ++writeSequence_;
    if (!last)
        return false;
    if (writeOffset_ == kAreaSize && memoryCrc(writeBuffer_.data(), kAreaSize) == writeChecksum_) {
        areas_[static_cast<std::size_t>(writeArea_)] = writeBuffer_;
        ++stats_.areaWrites;
    } else {
        ++stats_.rejectedAreaWrites;
    }
    writeArea_ = -1;
    return true;
}

void PedalDevice::noteDataBlockForFaults(std::uint32_t nowMs)
{
    ++blocksSinceFault_;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (it->kind == PedalFault::Kind::VanishAfterBlocks && blocksSinceFault_ == it->n) {
            faults_.erase(it);
            vanish(nowMs);
            return;
        }
    }
}

void PedalDevice::reply(std::uint8_t kind, std::uint8_t command, const std::uint8_t* args, std::size_t argLength,
                        std::uint8_t lengthByte, std::uint16_t sequence, std::uint32_t nowMs)
{
    std::array<std::uint8_t, kReportSize> report{};
    std::uint8_t* frame = report.data() + 1;
    std::uint8_t* payload = frame + 2;
    payload[0] = kPedalVendor & 0xFF;
    payload[1] = kPedalVendor >> 8;
    payload[2] = productId_ & 0xFF;
    payload[3] = productId_ >> 8;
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
    frame[63] = static_cast<std::uint8_t>(0x100 - sum);
    queueReply(report, nowMs);
}

void PedalDevice::queueReply(const std::array<std::uint8_t, kReportSize>& report, std::uint32_t nowMs)
{
    if (silent_)
        return;
    ++repliesSinceFault_;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (repliesSinceFault_ != it->n)
            continue;
        if (it->kind == PedalFault::Kind::DropReply) {
            faults_.erase(it);
            return;
        }
        if (it->kind == PedalFault::Kind::BadChecksum || it->kind == PedalFault::Kind::BadMarker) {
            auto damaged = report;
            if (it->kind == PedalFault::Kind::BadChecksum)
                damaged[64] ^= 0x5A;
            else
                damaged[1] = 0xFE;
            faults_.erase(it);
            queueReply(damaged, nowMs);
            --repliesSinceFault_; // the damaged copy does not count as a reply
            break;
        }
    }
    if (queueCount_ == kQueueSize) { // the host is not fetching; oldest goes
        queueHead_ = (queueHead_ + 1) % kQueueSize;
        --queueCount_;
    }
    queue_[(queueHead_ + queueCount_) % kQueueSize] = {report, nowMs + lateMs_};
    ++queueCount_;
}

bool PedalDevice::takeReply(std::uint32_t generation, std::uint32_t nowMs, std::uint8_t* report)
{
    if (!generationAlive(generation, nowMs) || queueCount_ == 0)
        return false;
    const Pending& next = queue_[queueHead_];
    if (!readyBy(next.readyAt, nowMs))
        return false;
    std::memcpy(report, next.report.data(), kReportSize);
    queueHead_ = (queueHead_ + 1) % kQueueSize;
    --queueCount_;
    return true;
}

std::optional<std::uint32_t> PedalDevice::nextReplyReadyAt() const
{
    if (queueCount_ == 0)
        return std::nullopt;
    return queue_[queueHead_].readyAt;
}

} // namespace sim
