// The pedal's bootloader (product 0x8002): versions, area writes without
// per-block acknowledgement, firmware pages and the switch back to normal
// mode. The switch starts the firmware only when there is one to start: a
// complete new image, or (with nothing received) the firmware it had.
#include "sim/pedal/FirmwareBytes.h"
#include "sim/pedal/PedalDevice.h"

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
            m_pageActive = false;
            handleAreaWriteStart(payload);
        }
        break;
    case kCmdPageStart:
        if (length >= 19) {
            m_writeArea = -1;
            handlePageStart(payload);
        }
        break;
    case kCmdDataBlock:
        if (m_pageActive) {
            handlePageDataBlock(payload, length, nowMs);
        } else if (m_writeArea >= 0) {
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
    m_pageIndex = le16(payload + 11);
    m_lastPageIndex = le16(payload + 13);
    m_pageChecksum = le32(payload + 15);
    m_pageActive = true;
    m_pageFill = 0;
    m_pageSequence = 0;
    m_pageBuffer.fill(0xFF); // erased flash
    if (m_pageIndex == 0) {
        m_receiving.clear(); // a new attempt starts from the first page
        m_nextPage = 0;
    }
    m_imageComplete = false;
}

void PedalDevice::handlePageDataBlock(const std::uint8_t* payload, std::size_t length, std::uint32_t nowMs)
{
    std::size_t n = payload[5];
    std::uint16_t sequence = le16(payload + 7);
    bool last = sequence == kLastBlock;
    if (n == 0 || n > 48 || length != 11 + n || (!last && sequence != m_pageSequence) || m_pageFill + n > kAreaSize) {
        m_pageActive = false;
        ++m_stats.pagesRejected;
        reply(0x02, kCmdPageStart, nullptr, 0, 0, 0, nowMs); // refusal: not kind 0x03
        return;
    }
    std::memcpy(m_pageBuffer.data() + m_pageFill, payload + 11, n);
    m_pageFill += n;
    ++m_pageSequence;
    if (last)
        finishPage(nowMs);
}

bool PedalDevice::pageFitsTheImage() const
{
    // The page start names the image's last whole page. A short page can
    // only end the image: as that last page itself (an image shorter than
    // one page) or as the tail right after it. Nothing lies past the tail.
    const std::uint32_t last = m_lastPageIndex;
    const bool shortPage = m_pageFill < kAreaSize;
    if (m_pageIndex < last)
        return !shortPage;
    if (m_pageIndex == last)
        return true;
    return m_pageIndex == last + 1 && shortPage;
}

void PedalDevice::finishPage(std::uint32_t nowMs)
{
    m_pageActive = false;
    bool refusedByFault = false;
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        if (it->kind == PedalFault::Kind::RefusePage && it->n == m_pageIndex) {
            refusedByFault = true;
            m_faults.erase(it);
            break;
        }
    }
    // A short last page is checked as flash holds it: padded with 0xFF.
    if (refusedByFault || pageCrc(m_pageBuffer.data(), kAreaSize) != m_pageChecksum || !pageFitsTheImage()) {
        ++m_stats.pagesRejected;
        m_imageComplete = false;
        reply(0x02, kCmdPageStart, nullptr, 0, 0, 0, nowMs);
        return;
    }
    std::size_t offset = std::size_t(m_pageIndex) * kAreaSize;
    if (m_receiving.size() < offset + m_pageFill)
        m_receiving.resize(offset + m_pageFill, 0xFF);
    std::memcpy(m_receiving.data() + offset, m_pageBuffer.data(), m_pageFill);
    ++m_stats.pagesWritten;
    // Complete once every page up to the announced last one arrived in
    // order; a tail after it keeps it complete.
    bool inOrder = m_pageIndex == m_nextPage;
    m_nextPage = inOrder ? m_nextPage + 1 : 0xFFFFFFFFu;
    m_imageComplete = inOrder && m_pageIndex >= m_lastPageIndex;

    bool acknowledge = true;
    bool vanishAfter = false;
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        if (it->kind == PedalFault::Kind::NeverAck) {
            acknowledge = false;
            ++it;
        } else if (it->kind == PedalFault::Kind::NoPageAck && it->n == m_pageIndex) {
            acknowledge = false;
            it = m_faults.erase(it);
        } else if (it->kind == PedalFault::Kind::VanishAfterPage && it->n == m_pageIndex) {
            vanishAfter = true;
            it = m_faults.erase(it);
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
    if (!m_receiving.empty() && !m_imageComplete)
        return; // a partly written image cannot run: stay in the bootloader
    if (m_receiving.empty() && m_firmware.major == 255)
        return; // no firmware to start
    if (!m_receiving.empty()) {
        m_flash = m_receiving;
        // The simulated firmware's version is stamped at the image's start.
        if (m_flash.size() >= kVersionStampSize && std::memcmp(m_flash.data(), kVersionStamp, 4) == 0)
            m_firmware = {m_flash[4], m_flash[5], m_flash[6]};
        ++m_stats.imagesWritten;
        if (!m_flashOut.empty()) {
            std::ofstream out(m_flashOut, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(m_flash.data()), static_cast<std::streamsize>(m_flash.size()));
        }
        m_receiving.clear();
        m_imageComplete = false;
    }
    reenumerate(kPedalNormalProduct);
}

} // namespace sim
