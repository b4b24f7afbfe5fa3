// HidDeviceLink: the pedal's commands, identity and memory images.
#include "device/HidDeviceLink.h"

#include "device/AreaChecksum.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kHeaderBytes = 11;
constexpr std::uint8_t kCommandKind = 0x02;
constexpr std::uint8_t kNextBlockKind = 0x03;
constexpr int kIdentityTries = 25;
constexpr int kConfigurationFirstArea = 0;
constexpr int kUserSettingsFirstArea = 2;
constexpr int kTempoMapFirstArea = 4;

std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void put16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

void HidDeviceLink::putHeader(std::uint8_t* payload, std::uint8_t kind, std::uint8_t lengthByte,
                              std::uint8_t command, std::uint16_t sequence) const
{
    put16(payload, kVendorId);
    put16(payload + 2, productId_);
    payload[4] = kind;
    payload[5] = lengthByte;
    payload[6] = command;
    put16(payload + 7, sequence);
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
    blockPayload_.fill(0);
    putHeader(blockPayload_.data(), kCommandKind, static_cast<std::uint8_t>(length), HID_CMD_DATA_BLOCK, sequence);
    std::memcpy(blockPayload_.data() + kHeaderBytes, data, length);
    return sendFrame(static_cast<std::uint8_t>(kHeaderBytes + length), blockPayload_.data());
}

bool HidDeviceLink::readIdentity()
{
    if (!ensureOpen())
        return false;
    // The outcome of each exchange is not examined: the values come from
    // whatever frame the link holds, and the refresh judges them.
    sendCommand(HID_CMD_READ_VERSIONS);
    receiveFrame();
    const std::uint8_t* payload = incoming_.data() + 2;
    hardware_ = DeviceVersion::fromWord(le32(payload + 11));
    firmware_ = DeviceVersion::fromWord(le32(payload + 15));

    sendCommand(HID_CMD_READ_UNIQUE_ID);
    receiveFrame();
    UniqueId id;
    std::memcpy(id.data(), incoming_.data() + 2 + 11, id.size());
    uniqueId_ = id;
    return true;
}

bool HidDeviceLink::readIdentityWithRetries()
{
    for (int attempt = 0; attempt < kIdentityTries; ++attempt) {
        readIdentity();
        if (uniqueId_ && uniqueIdIsValid(*uniqueId_) && firmware_.isValid())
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
    if (productId_ == kUpdateModeProductId && firmware_ == DeviceVersion{255, 255, 255}) {
        enterUpdateMode();
        return;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Firmware Version: %01d.%01d.%02d", firmware_.major, firmware_.minor,
                  firmware_.patch);
    view.setFirmwareLabel(text);
    std::snprintf(text, sizeof text, "Hardware Version: %01d.%01d.%02d", hardware_.major, hardware_.minor,
                  hardware_.patch);
    view.setHardwareLabel(text);
}

bool HidDeviceLink::readArea(int area, std::vector<std::uint8_t>& destination)
{
    if (!ensureOpen())
        return false;
    std::uint8_t args[4];
    put16(args, static_cast<std::uint16_t>(area));
    args[2] = 0x01;
    args[3] = 0x00;
    if (!sendCommand(HID_CMD_READ_AREA, kCommandKind, args, sizeof args) || !receiveFrame() ||
        !sendCommand(HID_CMD_NEXT_BLOCK, kNextBlockKind))
        return false;
    std::size_t received = 0;
    for (;;) {
        if (!receiveFrame())
            return false;
        const std::uint8_t* payload = incoming_.data() + 2;
        std::size_t n = payload[5];
        std::uint16_t sequence = le16(payload + 7);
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
    put16(args, static_cast<std::uint16_t>(area));
    put16(args + 2, static_cast<std::uint16_t>(area));
    put32(args + 4, areaChecksum(data, kAreaBytes / 4));
    remaining_ = kAreaBytes;
    sequence_ = 0;
    if (!sendCommand(HID_CMD_WRITE_AREA, kCommandKind, args, sizeof args))
        return false;

    bool updateMode = productId_ == kUpdateModeProductId;
    const std::uint8_t* position = data;
    while (remaining_ > 0) {
        std::size_t length = remaining_ > kMaxBlockData ? kMaxBlockData : remaining_;
        std::uint16_t sequence = remaining_ > kMaxBlockData ? sequence_ : kLastBlockSequence;
        if (!sendDataBlock(sequence, position, length))
            return false;
        position += length;
        remaining_ -= static_cast<std::uint32_t>(length);
        ++sequence_;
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
