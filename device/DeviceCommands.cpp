// HidDeviceLink: the pedal's commands, identity and memory images.
#include "device/HidDeviceLink.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"

#include <cstring>

namespace device {

namespace {

// Each try is one full readIdentity, so a pedal that never gives a valid identity costs up to 25
// rounds of both exchanges before the retries give up.
constexpr int kIdentityTries = 25;
// First memory area of each image: configuration in areas 0-1, user settings in 2-3, tempo map in
// 4-7.
constexpr int kConfigurationFirstArea = 0;
constexpr int kUserSettingsFirstArea = 2;
constexpr int kTempoMapFirstArea = 4;

} // namespace

bool HidDeviceLink::sendPayload(const CommandPayload& payload)
{
    // The cast cannot lose bytes: buildCommand never makes a payload longer than 61 bytes.
    return sendFrame(static_cast<std::uint8_t>(payload.length), payload.bytes.data());
}

bool HidDeviceLink::sendCommand(std::uint8_t command, std::uint8_t kind, std::span<const std::uint8_t> args)
{
    return sendPayload(buildCommand({kVendorId, m_productId, kind, 0, command, 0}, args));
}

bool HidDeviceLink::readIdentity()
{
    if (!ensureOpen())
        return false;
    // The outcome of each exchange is not examined: the values come from
    // whatever frame the link holds, and the refresh judges them.
    sendCommand(HID_CMD_READ_VERSIONS);
    receiveFrame();
    const VersionsReply versions = decodeVersions(m_incoming);
    m_hardware = versions.hardware;
    m_firmware = versions.firmware;

    sendCommand(HID_CMD_READ_UNIQUE_ID);
    receiveFrame();
    UniqueId id;
    // The identifier starts right after the reply's command header, at payload byte 11, which is
    // frame byte 13.
    std::memcpy(id.data(), m_incoming.data() + 2 + kCommandHeaderSize, id.size());
    m_uniqueId = id;
    return true;
}

bool HidDeviceLink::readIdentityWithRetries()
{
    for (int attempt = 0; attempt < kIdentityTries && !m_cancelled; ++attempt) {
        readIdentity();
        // m_uniqueId is set by every readIdentity that opened the device, so an unset value means
        // no try got past ensureOpen.
        if (m_uniqueId && uniqueIdIsValid(*m_uniqueId) && m_firmware.isValid())
            return true;
    }
    return false;
}

IdentityRefresh HidDeviceLink::refreshIdentity(bool connected)
{
    if (!connected)
        return IdentityRefresh::NoDevice;
    // Retrying cannot help a node this user may not open; saying so can.
    if (!ensureOpen() && m_openError.kind == platform::HidOpenError::Kind::PermissionDenied)
        return IdentityRefresh::NotPermitted;
    readIdentityWithRetries();
    // Only the update-mode product reporting firmware 255.255.255 is sent into update mode; every
    // other result goes to the screens as VersionsRead.
    if (m_productId == kUpdateModeProductId && m_firmware == DeviceVersion{255, 255, 255}) {
        enterUpdateMode();
        return IdentityRefresh::EnteringUpdateMode;
    }
    return IdentityRefresh::VersionsRead;
}

bool HidDeviceLink::readArea(int area, std::vector<std::uint8_t>& destination)
{
    if (!ensureOpen())
        return false;
    std::uint8_t args[4];
    // Arguments: the area number little-endian in bytes 0-1, then the fixed bytes 0x01 and 0x00.
    base::writeLe16(args, static_cast<std::uint16_t>(area));
    args[2] = 0x01;
    args[3] = 0x00;
    // The first frame received answers the read request and is not decoded; data frames arrive
    // only after the first next-block request.
    if (!sendCommand(HID_CMD_READ_AREA, kCommandKind, args) || !receiveFrame() ||
        !sendCommand(HID_CMD_NEXT_BLOCK, kNextBlockKind))
        return false;
    std::size_t received = 0;
    for (;;) {
        if (!receiveFrame())
            return false;
        const DataBlockView block = decodeDataBlock(m_incoming);
        // A block never holds more than 48 bytes and an area never more than
        // 1024: anything else is refused rather than overrunning the image
        // buffers behind the destination.
        if (block.length > kMaxBlockData || received + block.length > kAreaBytes)
            return false;
        // Each data frame is answered with a next-block request before its data is kept, the last
        // one included; a refused request ends the read with false and the partial data left in
        // destination.
        if (!sendCommand(HID_CMD_NEXT_BLOCK, kNextBlockKind))
            return false;
        destination.insert(destination.end(), block.data, block.data + block.length);
        received += block.length;
        // Only the sequence 0x3FFF ends the read; otherwise it keeps asking until a receive fails
        // or the 1024-byte bound is passed.
        if (block.sequence == kLastBlockSequence)
            return true;
    }
}

bool HidDeviceLink::writeArea(int area, const std::uint8_t* data)
{
    if (!ensureOpen())
        return false;
    std::uint8_t args[8];
    base::writeLe16(args, static_cast<std::uint16_t>(area));
    base::writeLe16(args + 2, static_cast<std::uint16_t>(area));
    // The area number goes in twice, then the checksum of all 1024 bytes taken as 256 four-byte
    // words.
    base::writeLe32(args + 4, base::areaChecksum(data, kAreaBytes / 4));
    m_remaining = kAreaBytes;
    m_sequence = 0;
    if (!sendCommand(HID_CMD_WRITE_AREA, kCommandKind, args))
        return false;

    bool updateMode = m_productId == kUpdateModeProductId;
    const std::uint8_t* position = data;
    while (m_remaining > 0) {
        // For 1024 bytes: blocks 0 to 20 carry 48 bytes each (1008), then the last 16 bytes go
        // with sequence 0x3FFF, 22 blocks in all.
        const NextBlock block = nextBlock(m_remaining, m_sequence);
        if (!sendPayload(buildDataBlock(kVendorId, m_productId, block.sequence, {position, block.length})))
            return false;
        position += block.length;
        m_remaining -= static_cast<std::uint32_t>(block.length);
        ++m_sequence;
        // In normal mode every block waits for its own reply before the next one is sent.
        if (!updateMode && !receiveFrame())
            return false;
    }
    if (updateMode)
        receiveFrame(); // one acknowledgement for the whole area; its outcome is not needed
    return true;
}

bool HidDeviceLink::enterUpdateMode()
{
    return sendCommand(HID_CMD_ENTER_UPDATE_MODE);
}

bool HidDeviceLink::readTwoAreas(int first, std::uint8_t* image)
{
    // Both areas are read even when the first fails; each lands at its own
    // place in the image.
    bool ok = true;
    for (int i = 0; i < 2; ++i) {
        std::vector<std::uint8_t> area;
        area.reserve(kAreaBytes);
        bool read = readArea(first + i, area);
        // A failed read copies only what arrived; the rest of its 1024-byte slot keeps what the
        // image held, zeros for both readers here.
        std::memcpy(image + static_cast<std::size_t>(i) * kAreaBytes, area.data(), area.size());
        ok = ok && read;
    }
    return ok;
}

std::vector<std::uint8_t> HidDeviceLink::readConfiguration(bool connected)
{
    if (!connected || !isPresent())
        return {};
    ConfigurationImage image{};
    // Any failed area discards the whole configuration rather than decoding a half-filled image.
    if (!readTwoAreas(kConfigurationFirstArea, image.data()))
        return {};
    return configurationFromImage(image.data());
}

std::vector<std::uint8_t> HidDeviceLink::readUserSettings(bool connected)
{
    if (!connected || !isPresent())
        return {};
    std::array<std::uint8_t, kUserSettingsImageBytes> image{};
    if (!readTwoAreas(kUserSettingsFirstArea, image.data()))
        return {};
    return userSettingsFromImage(image.data());
}

bool HidDeviceLink::writeConfiguration(bool connected, std::span<const std::uint8_t> data)
{
    if (!connected || !isPresent())
        return false;
    ConfigurationImage image;
    if (!buildConfigurationImage(data, image))
        return false; // too large: nothing is written
    bool first = writeArea(kConfigurationFirstArea, image.data());
    // The second area is written even when the first failed.
    bool second = writeArea(kConfigurationFirstArea + 1, image.data() + kAreaBytes);
    return first && second;
}

bool HidDeviceLink::writeTempoMap(bool connected, std::span<const std::uint8_t> data)
{
    if (!connected || !isPresent())
        return false;
    TempoMapImage4k image;
    if (!buildTempoMapImage(data, image))
        return false; // too large: nothing is written
    bool ok = true;
    for (int i = 0; i < 4; ++i)
        ok = writeArea(kTempoMapFirstArea + i, image.data() + static_cast<std::size_t>(i) * kAreaBytes) && ok;
    return ok;
}

} // namespace device
