// The pedal's bootloader (product 0x8002): versions, area writes without
// per-block acknowledgement, firmware pages and the switch back to normal
// mode. The switch starts the firmware only when there is one to start: a
// complete new image, or (with nothing received) the firmware it had.
#include "sim/pedal/PedalDevice.h"
#include "sim/pedal/FirmwareBytes.h"

#include <cstring>
#include <fstream>

namespace sim {
namespace {

using namespace firmware;

// The bootloader's own page checksum routine (CRC-32/MPEG-2 over
// little-endian words, high byte first), table driven.
std::uint32_t pageCrc(const std::uint8_t* data, std::size_t length)
{
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i << 24;
            for (int k = 0; k < 8; ++k)
                c = (c & 0x80000000u) ? (c << 1) ^ 0x04C11DB7u : c << 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t w = 0; w + 4 <= length; w += 4)
        for (int b = 3; b >= 0; --b)
            crc = (crc << 8) ^ table[((crc >> 24) ^ data[w + static_cast<std::size_t>(b)]) & 0xFF];
    return crc;
}

} // namespace

void PedalDevice::handleUpdate(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs)
{
    std::uint8_t command = payload[6];
    switch (command) {
    case kCmdWriteArea:
        if (length >= 19) {
            pageActive_ = false;
            handleAreaWriteStart(payload);
        }
        break;
    case kCmdPageStart:
        if (length >= 19) {
            writeArea_ = -1;
            handlePageStart(payload);
        }
        break;
    case kCmdDataBlock:
        if (pageActive_) {
            handlePageDataBlock(payload, length, nowMs);
        } else if (writeArea_ >= 0) {
            // Update mode acknowledges an area once, after its last block.
            if (handleAreaDataBlock(payload, length))
                reply(0x02, kCmdDataBlock, nullptr, 0, 0, 0, nowMs);
        }
        noteDataBlockForFaults(nowMs);
        break;
    case kCmdModeSwitch:
        handleSwitchMode();
        break;
    default:
        // Versions, identifier and area reads work as in normal mode.
        handleNormal(payload, length, nowMs);
        break;
    }
}

void PedalDevice::handlePageStart(const std::uint8_t* payload)
{
    pageIndex_ = le16(payload + 11);
    lastPageIndex_ = le16(payload + 13);
    pageChecksum_ = le32(payload + 15);
    pageActive_ = true;
    pageFill_ = 0;
    pageSequence_ = 0;
    pageBuffer_.fill(0xFF); // erased flash
    if (pageIndex_ == 0) {
        receiving_.clear(); // a new attempt starts from the first page
        nextPage_ = 0;
    }
    imageComplete_ = false;
}

void PedalDevice::handlePageDataBlock(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs)
{
    std::size_t n = payload[5];
    std::uint16_t sequence = le16(payload + 7);
    bool last = sequence == kLastBlock;
    if (n == 0 || n > 48 || length != 11 + n || (!last && sequence != pageSequence_) || pageFill_ + n > kAreaSize) {
        pageActive_ = false;
        ++stats_.pagesRejected;
        reply(0x02, kCmdPageStart, nullptr, 0, 0, 0, nowMs); // refusal: not kind 0x03
        return;
    }
    std::memcpy(pageBuffer_.data() + pageFill_, payload + 11, n);
    pageFill_ += n;
    ++pageSequence_;
    if (last)
        finishPage(nowMs);
}

void PedalDevice::finishPage(std::uint32_t nowMs)
{
    pageActive_ = false;
    // A short last page is checked as flash holds it: padded with 0xFF.
    if (pageCrc(pageBuffer_.data(), kAreaSize) != pageChecksum_) {
        ++stats_.pagesRejected;
        reply(0x02, kCmdPageStart, nullptr, 0, 0, 0, nowMs);
        return;
    }
    std::size_t offset = std::size_t(pageIndex_) * kAreaSize;
    if (receiving_.size() < offset + pageFill_)
        receiving_.resize(offset + pageFill_, 0xFF);
    std::memcpy(receiving_.data() + offset, pageBuffer_.data(), pageFill_);
    ++stats_.pagesWritten;
    // The announced last index counts whole pages less one; a short page
    // can only be the image's tail, which follows it (the index wraps to
    // 0xFFFF for an image shorter than one page).
    bool inOrder = pageIndex_ == nextPage_;
    nextPage_ = inOrder ? nextPage_ + 1 : 0xFFFFFFFFu;
    imageComplete_ = inOrder && (pageFill_ < kAreaSize || pageIndex_ == lastPageIndex_);

    bool acknowledge = true;
    bool vanishAfter = false;
    for (auto it = faults_.begin(); it != faults_.end();) {
        if (it->kind == PedalFault::Kind::NeverAck) {
            acknowledge = false;
            ++it;
        } else if (it->kind == PedalFault::Kind::NoPageAck && it->n == pageIndex_) {
            acknowledge = false;
            it = faults_.erase(it);
        } else if (it->kind == PedalFault::Kind::VanishAfterPage && it->n == pageIndex_) {
            vanishAfter = true;
            it = faults_.erase(it);
        } else {
            ++it;
        }
    }
    if (acknowledge)
        reply(kPageAckKind, kCmdPageStart, nullptr, 0, 0, 0, nowMs);
    if (vanishAfter)
        vanish(nowMs);
}

void PedalDevice::handleSwitchMode()
{
    if (!receiving_.empty() && !imageComplete_)
        return; // a partly written image cannot run: stay in the bootloader
    if (receiving_.empty() && firmware_.major == 255)
        return; // no firmware to start
    if (!receiving_.empty()) {
        flash_ = receiving_;
        ++stats_.imagesWritten;
        if (!flashOut_.empty()) {
            std::ofstream out(flashOut_, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(flash_.data()), static_cast<std::streamsize>(flash_.size()));
        }
        receiving_.clear();
        imageComplete_ = false;
    }
    reenumerate(kPedalNormalProduct);
}

} // namespace sim
