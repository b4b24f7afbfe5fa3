/*
 * Implements the updater object: reading a vendor and product identity from text, checksumming
 * pages, and driving the bootloader through UpdaterTransport. The target identity comes from a
 * loaded file (load, useFile) or from openByIdentity, and hasTarget lets device operations run
 * only once one of them has supplied it. writeImage cuts the image into 1024-byte pages and hands
 * each to writePage. writePage sends a page-start command, streams the page as data blocks and
 * then waits for a single acknowledging frame. The count of bytes still to send is passed by
 * reference from page to page, so progress covers the whole image.
 */
#include "flashwell/UpdaterDevice.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"
#include "base/Trace.h"
#include "platform/hid/HidBus.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace flashwell {
namespace {

std::optional<std::uint16_t> hexAfter(std::string_view text, std::string_view key)
{
    // Only the text character is lowered before comparing, so `key` must be given in lowercase;
    // "VID_2368" still matches "vid_".
    auto it = std::search(text.begin(), text.end(), key.begin(), key.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    if (it == text.end())
        return std::nullopt;
    // Digits are read straight after the first match only; a later occurrence of the key is never
    // looked at.
    std::size_t pos = static_cast<std::size_t>(it - text.begin()) + key.size();
    unsigned value = 0;
    std::size_t digits = 0;
    for (; pos < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos])); ++pos, ++digits) {
        // A fifth hex digit in a row rejects the value instead of cutting it off: "vid_23680"
        // gives none. This keeps `value` at or below 0xFFFF, so the cast below cannot truncate.
        if (digits == 4)
            return std::nullopt;
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos])));
        value = value * 16 + static_cast<unsigned>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    // A key with no hex digit after it, as in "vid_&pid_8002", gives none for that key.
    if (digits == 0)
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

std::optional<DeviceIdentity> parseIdentityText(std::string_view text)
{
    // Each key is searched from the start of the text, so "pid_8002&vid_2368" gives the same
    // identity as the usual order.
    auto vendor = hexAfter(text, "vid_");
    auto product = hexAfter(text, "pid_");
    if (!vendor || !product)
        return std::nullopt;
    return DeviceIdentity{*vendor, *product};
}

std::uint32_t pageChecksum(const std::uint8_t* page, std::size_t pageBytes)
{
    // A full page reads exactly 1024 bytes, even when the caller has more bytes after it; the
    // count passed to areaChecksum is kPageSize / 4 (256).
    if (pageBytes >= kPageSize)
        return base::areaChecksum(page, kPageSize / 4);
    std::uint8_t padded[kPageSize];
    // For a 300-byte last page, bytes 300 to 1023 of the buffer stay 0xFF, and the checksum is
    // taken over the whole padded page.
    std::memset(padded, 0xFF, sizeof padded);
    std::memcpy(padded, page, pageBytes);
    return base::areaChecksum(padded, kPageSize / 4);
}

UpdaterDevice::UpdaterDevice(std::shared_ptr<platform::HidBus> bus, int transferTimeoutMs)
    : m_transport(std::move(bus), transferTimeoutMs)
{}

bool UpdaterDevice::load(const std::string& path)
{
    // When openByIdentity has set m_identityGiven, a failed load keeps the previous file. In that
    // case m_target is not touched either, because the function returns before the assignment
    // below.
    m_lastLoadResult = m_file.load(path, m_identityGiven);
    if (m_lastLoadResult != SfuLoadResult::Ok) {
        base::trace("Flashwell: %s: %s\n", path.c_str(), describe(m_lastLoadResult));
        return false;
    }
    // The loaded header names the target from now on, identity included.
    m_target = {m_file.vendorId(), m_file.productId()};
    return true;
}

void UpdaterDevice::useFile(SfuFile file)
{
    m_file = std::move(file);
    m_lastLoadResult = SfuLoadResult::Ok;
    // lastLoadResult reports Ok here without any check; the file's validity is up to the caller.
    m_target = {m_file.vendorId(), m_file.productId()};
}

bool UpdaterDevice::openByIdentity(std::string_view identityText)
{
    auto identity = parseIdentityText(identityText);
    if (!identity)
        return false;
    // The identity and the given flag are stored before the search, so later present and
    // ensureOpen calls look for this identity even when the device is not found now.
    m_target = *identity;
    m_identityGiven = true;
    // Only NotFound counts as failure here, while ensureOpen accepts nothing but Found; any other
    // FindResult passes in this function.
    if (m_transport.find(m_target.vendorId, m_target.productId, true) == FindResult::NotFound) {
        m_transport.close();
        return false;
    }
    return true;
}

bool UpdaterDevice::present()
{
    if (!hasTarget())
        return false;
    // The third argument is false, so the device is only searched for and not opened; on NotFound
    // an earlier open is closed as well.
    if (m_transport.find(m_target.vendorId, m_target.productId, false) == FindResult::NotFound) {
        m_transport.close();
        return false;
    }
    return true;
}

bool UpdaterDevice::ensureOpen()
{
    if (!hasTarget())
        return false;
    // An open transport is reused as it is, without searching again.
    if (m_transport.isOpen())
        return true;
    return m_transport.find(m_target.vendorId, m_target.productId, true) == FindResult::Found;
}

bool UpdaterDevice::sendPayload(const device::CommandPayload& payload)
{
    return m_transport.writeFrame(payload.bytes.data(), payload.length);
}

bool UpdaterDevice::sendCommand(std::uint8_t command, std::span<const std::uint8_t> args)
{
    // The vendor and product ids of the current target go into every command.
    return sendPayload(
        device::buildCommand({m_target.vendorId, m_target.productId, device::kCommandKind, 0, command, 0}, args));
}

bool UpdaterDevice::readVersions()
{
    if (!hasTarget() || !ensureOpen())
        return false;
    if (!sendCommand(device::HID_CMD_READ_VERSIONS) || !m_transport.receiveFrame())
        return false; // the versions stay as they were: never taken from an invalid frame
    const device::VersionsReply versions = device::decodeVersions(m_transport.input());
    m_hardware = versions.hardware;
    m_firmware = versions.firmware;
    return true;
}

// Each page travels as an 8-byte page start followed by data blocks, and then one reply is read.
// The page start holds the little-endian 16-bit page index, the 16-bit last page index and the
// 32-bit page checksum. `remaining` drops by every block sent, which is how writeImage's loop
// learns when to end.
bool UpdaterDevice::writePage(std::uint16_t pageIndex, std::uint16_t lastPageIndex, std::size_t offset,
                              std::uint32_t& remaining, const ProgressOutput& progress, const std::atomic<bool>* stop)
{
    const std::uint32_t length = m_file.imageLength();
    const std::uint8_t* image = m_file.image();
    // For a 2500-byte image the third and last page carries 2500 - 2048 = 452 bytes.
    std::size_t pageBytes = std::min<std::size_t>(remaining, kPageSize);

    std::uint8_t start[8];
    base::writeLe16(start, pageIndex);
    base::writeLe16(start + 2, lastPageIndex);
    base::writeLe32(start + 4, pageChecksum(image + offset, pageBytes));
    if (!sendCommand(device::BOOT_CMD_PAGE_START, start))
        return false;

    // Block sequence numbers start again at 0 on every page.
    std::uint16_t sequence = 0;
    while (pageBytes > 0) {
        // A stop is noticed before each block, so a page can be cut off halfway, and its
        // acknowledgement is never read.
        if (stop && stop->load())
            return false;
        const device::NextBlock block = device::nextBlock(pageBytes, sequence);
        if (!sendPayload(device::buildDataBlock(m_target.vendorId, m_target.productId, block.sequence,
                                                {image + offset, block.length})))
            return false;
        offset += block.length;
        pageBytes -= block.length;
        remaining -= static_cast<std::uint32_t>(block.length);
        ++sequence;
        if (progress)
            progress(static_cast<int>(100.0 - static_cast<double>(remaining) / length * 100.0));
    }
    // The page counts as written only when a frame arrives and its payload byte 4 is the
    // acknowledge kind.
    return m_transport.receiveFrame() && device::payloadByte(m_transport.input(), 4) == device::kPageAcknowledgeKind;
}

bool UpdaterDevice::writeImage(const ProgressOutput& progress, const std::atomic<bool>* stop)
{
    // Without a file there is nothing to write, and saying "written" would
    // report a failure as success.
    if (!m_file.loaded() || !ensureOpen())
        return false;
    const std::uint32_t length = m_file.imageLength();
    // An empty image counts as written and nothing is sent, although ensureOpen has already opened
    // the device.
    if (length == 0)
        return true;
    // Announced as the length in whole pages less one (the bootloader may
    // rely on this value); a short last page still goes out after it. An
    // image shorter than one page has no whole page: its only page, page 0,
    // is announced as the last (whole pages less one would wrap to 0xFFFF,
    // a last page that never comes).
    const std::uint32_t wholePages = length / kPageSize;
    // 2500 bytes give wholePages 2, so the last index announced is 1, yet pages 0, 1 and 2 are
    // sent. With 500 bytes the announced last index is 0.
    const auto lastPageIndex = static_cast<std::uint16_t>(wholePages == 0 ? 0 : wholePages - 1);
    std::uint32_t remaining = length;
    std::uint16_t pageIndex = 0;
    // `offset` moves a whole page each turn, and writePage works on its own copy of it. The loop
    // ends once writePage has brought `remaining` down to 0.
    for (std::size_t offset = 0; remaining > 0; offset += kPageSize, ++pageIndex) {
        if (!writePage(pageIndex, lastPageIndex, offset, remaining, progress, stop)) {
            base::trace("Flashwell: page %u of %u failed\n", unsigned(pageIndex), unsigned(lastPageIndex));
            return false;
        }
    }
    return true;
}

bool UpdaterDevice::switchMode()
{
    // The device is never opened here; without an open transport the switch is not sent.
    if (!m_transport.isOpen())
        return false;
    return sendCommand(device::BOOT_CMD_SWITCH_MODE);
}

} // namespace flashwell
