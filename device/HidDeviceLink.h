#pragma once
// The connection to the tuner pedal: 64-byte checksummed frames over HID
// (discovery, open, send, receive, probe) and the pedal's commands on top
// of them (identity, memory areas and their images, update mode).
//
// One link per Tunedeck process, used from the pedal thread only (a tool
// may use it from its own thread). Only cancel() may be called from another
// thread: it ends the exchange running there at its next wait slice.
#include "device/DeviceIdentity.h"
#include "device/MemoryImages.h"
#include "device/PedalFrame.h"
#include "platform/hid/HidBus.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace device {

class HidDeviceLink {
public:
    // Probing order: update mode first.
    static constexpr std::array<std::uint16_t, 2> kKnownProductIds{kUpdateModeProductId, kNormalProductId};
    static constexpr int kWriteTimeoutMs = 2000;
    static constexpr int kReceiveTimeoutMs = 2000;

    explicit HidDeviceLink(std::shared_ptr<platform::HidBus> bus);
    ~HidDeviceLink();
    HidDeviceLink(const HidDeviceLink&) = delete;
    HidDeviceLink& operator=(const HidDeviceLink&) = delete;

    // --- transport ---
    // Looks for a present interface with this identity; with `open`, opens
    // the first match into the link.
    bool findDevice(std::uint16_t vendorId, std::uint16_t productId, bool open);
    bool isPresent();
    bool ensureOpen();
    bool sendFrame(std::uint8_t length, const std::uint8_t* payload);
    bool receiveFrame();
    void closeDevice();
    bool probe(bool& connected);

    // Any thread: the exchange in progress fails at its next wait (within
    // one receive slice), and every later one fails at once until
    // resumeAfterCancel. The device stays open.
    void cancel();
    void resumeAfterCancel() { m_cancelled = false; }
    bool cancelled() const { return m_cancelled; }

    bool isOpen() const { return m_device != nullptr; }
    // Why the last open failed (Kind::None after one that worked): a pedal
    // that is there but may not be opened is told apart from a missing one.
    const platform::HidOpenError& openError() const { return m_openError; }
    std::uint16_t productId() const { return m_productId; }
    void setProductId(std::uint16_t productId) { m_productId = productId; }
    const Frame& outgoingFrame() const { return m_outgoing; }
    const Frame& incomingFrame() const { return m_incoming; }

    // --- commands ---
    bool readIdentity();
    // readIdentity up to 25 times, until the identifier and the firmware
    // version are valid; true when they became valid.
    bool readIdentityWithRetries();
    // The identity read with retries that feeds the version labels, run at
    // every connection change. A device in update mode without firmware
    // (255.255.255) is sent the enter-update-mode command instead.
    IdentityRefresh refreshIdentity(bool connected);
    bool readArea(int area, std::vector<std::uint8_t>& destination);
    bool writeArea(int area, const std::uint8_t* data); // exactly 1024 bytes
    bool enterUpdateMode();
    std::vector<std::uint8_t> readConfiguration(bool connected);
    std::vector<std::uint8_t> readUserSettings(bool connected);
    bool writeConfiguration(bool connected, std::span<const std::uint8_t> data);
    bool writeTempoMap(bool connected, std::span<const std::uint8_t> data);

    DeviceVersion hardwareVersion() const { return m_hardware; }
    DeviceVersion firmwareVersion() const { return m_firmware; }
    // Unset until the first identifier reply.
    const std::optional<UniqueId>& uniqueId() const { return m_uniqueId; }

    // Tests shorten the waits; the programs keep the defaults above.
    void setTimeouts(int writeMs, int receiveMs);

private:
    bool sendCommand(std::uint8_t command, std::uint8_t kind = kCommandKind, std::span<const std::uint8_t> args = {});
    bool sendPayload(const CommandPayload& payload);
    bool readTwoAreas(int first, std::uint8_t* image);

    void setDevice(std::unique_ptr<platform::HidDevice> device);

    std::shared_ptr<platform::HidBus> m_bus;
    // Replaced under m_deviceLock, so that cancel() from another thread never
    // meets a device being closed.
    std::mutex m_deviceLock;
    std::unique_ptr<platform::HidDevice> m_device;
    std::atomic<bool> m_cancelled{false};
    platform::HidOpenError m_openError;
    std::uint16_t m_productId = kUpdateModeProductId;
    Frame m_outgoing{};
    Frame m_incoming{};
    platform::HidReport m_report{};
    int m_writeTimeoutMs = kWriteTimeoutMs;
    int m_receiveTimeoutMs = kReceiveTimeoutMs;

    DeviceVersion m_hardware;
    DeviceVersion m_firmware;
    std::optional<UniqueId> m_uniqueId;

    // Block-transfer state of the area write in progress.
    std::uint32_t m_remaining = 0;
    std::uint16_t m_sequence = 0;
};

} // namespace device
