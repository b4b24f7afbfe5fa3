// HidDeviceLink: the pedal's commands, identity and memory images.
#include "device/HidDeviceLink.h"

#include "base/ByteOrder.h"
#include "base/Crc32.h"

#include <cstdio>
#include <cstring>

namespace device {

namespace {

constexpr std::size_t kHeaderBytes = 11;
constexpr std::uint8_t kCommandKind = 0x02;
constexpr std::uint8_t kNextBlockKind = 0x03;
constexpr int kIdentityTries = 25;
constexpr int kConfigurationFirstArea = 0;
constexpr int kUserSettingsFirstArea = 2;
constexpr int kTempoMapFirstArea = 4;

} // namespace

void HidDeviceLink::putHeader(std::uint8_t* payload, std::uint8_t kind, std::uint8_t lengthByte, std::uint8_t command,
                              std::uint16_t sequence) const
{
    base::writeLe16(payload, kVendorId);
    base::writeLe16(payload + 2, m_productId);
    payload[4] = kind;
    payload[5] = lengthByte;
    payload[6] = command;
    base::writeLe16(payload + 7, sequence);
    payload[9] = 0;
    payload[10] = 0;
}

bool HidDeviceLink::sendCommand(std::uint8_t command, std::uint8_t kind, const std::uint8_t* args,
                                std::size_t argLength)
{
    std::uint8_t payload[kMaxPayload] = {};
    putHeader(payload, kind, 0, command, 0);
    if (argLength)
        std::memcpy(payload + kHeaderBytes, args, argLength);
    return sendFrame(static_cast<std::uint8_t>(kHeaderBytes + argLength), payload);
}

bool HidDeviceLink::sendDataBlock(std::uint16_t sequence, const std::uint8_t* data, std::size_t length)
{
    m_blockPayload.fill(0);
    putHeader(m_blockPayload.data(), kCommandKind, static_cast<std::uint8_t>(length), HID_CMD_DATA_BLOCK, sequence);
    std::memcpy(m_blockPayload.data() + kHeaderBytes, data, length);
    return sendFrame(static_cast<std::uint8_t>(kHeaderBytes + length), m_blockPayload.data());
}

bool HidDeviceLink::readIdentity()
{
    if (!ensureOpen())
        return false;
    // The outcome of each exchange is not examined: the values come from
    // whatever frame the link holds, and the refresh judges them.
    sendCommand(HID_CMD_READ_VERSIONS);
    receiveFrame();
    const std::uint8_t* payload = m_incoming.data() + 2;
    m_hardware = DeviceVersion::fromWord(base::readLe32(payload + 11));
    m_firmware = DeviceVersion::fromWord(base::readLe32(payload + 15));

    sendCommand(HID_CMD_READ_UNIQUE_ID);
    receiveFrame();
    UniqueId id;
    std::memcpy(id.data(), m_incoming.data() + 2 + 11, id.size());
    m_uniqueId = id;
    return true;
}

bool HidDeviceLink::readIdentityWithRetries()
{
    for (int attempt = 0; attempt < kIdentityTries; ++attempt) {
        readIdentity();
        if (m_uniqueId && uniqueIdIsValid(*m_uniqueId) && m_firmware.isValid())
            return true;
    }
    return false;
}

void HidDeviceLink::refreshIdentity(IdentityView& view, bool connected)
{
    if (!connected) {
        view.setFirmwareLabel("Device not connected");
        view.setHardwareLabel("");
        view.setStatusLine("");
        return;
    }
    readIdentityWithRetries();
    if (m_productId == kUpdateModeProductId && m_firmware == DeviceVersion{255, 255, 255}) {
        enterUpdateMode();
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Firmware Version: %01d.%01d.%02d", m_firmware.major, m_firmware.minor,
                  m_firmware.patch);
    view.setFirmwareLabel(text);
    std::snprintf(text, sizeof text, "Hardware Version: %01d.%01d.%02d", m_hardware.major, m_hardware.minor,
                  m_hardware.patch);
    view.setHardwareLabel(text);
}

bool HidDeviceLink::readArea(int area, std::vector<std::uint8_t>& destination)
{
    if (!ensureOpen())
        return false;
    std::uint8_t args[4];
    base::writeLe16(args, static_cast<std::uint16_t>(area));
    args[2] = 0x01;
    args[3] = 0x00;
    if (!sendCommand(HID_CMD_READ_AREA, kCommandKind, args, sizeof args) || !receiveFrame() ||
        !sendCommand(HID_CMD_NEXT_BLOCK, kNextBlockKind))
        return false;
    std::size_t received = 0;
    for (;;) {
        if (!receiveFrame())
            return false;
        const std::uint8_t* payload = m_incoming.data() + 2;
        std::size_t n = payload[5];
        std::uint16_t sequence = base::readLe16(payload + 7);
        // A block never holds more than 48 bytes and an area never more than
        // 1024: anything else is refused rather than overrunning the image
        // buffers behind the destination.
        if (n > kMaxBlockData || received + n > kAreaBytes)
            return false;
        if (!sendCommand(HID_CMD_NEXT_BLOCK, kNextBlockKind))
            return false;
        destination.insert(destination.end(), payload + kHeaderBytes, payload + kHeaderBytes + n);
        received += n;
        if (sequence == kLastBlockSequence)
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
    base::writeLe32(args + 4, base::areaChecksum(data, kAreaBytes / 4));
    m_remaining = kAreaBytes;
    m_sequence = 0;
    if (!sendCommand(HID_CMD_WRITE_AREA, kCommandKind, args, sizeof args))
        return false;

    bool updateMode = m_productId == kUpdateModeProductId;
    const std::uint8_t* position = data;
    while (m_remaining > 0) {
        std::size_t length = m_remaining > kMaxBlockData ? kMaxBlockData : m_remaining;
        std::uint16_t sequence = m_remaining > kMaxBlockData ? m_sequence : kLastBlockSequence;
        if (!sendDataBlock(sequence, position, length))
            return false;
        position += length;
        m_remaining -= static_cast<std::uint32_t>(length);
        ++m_sequence;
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
