#pragma once
// The updater's own HID transport: finds the bootloader by its USB identity,
// writes frames as output reports and reads frames from the interrupt pipe,
// each wait bounded and cancelled when it runs out.
#include "device/PedalFrame.h"
#include "platform/hid/HidBus.h"

#include <memory>
#include <string>

namespace flashwell {

constexpr int kTransferTimeoutMs = 2000;

enum class FindResult {
    NotFound = 0,
    Found = 1,       // found (and opened, when opening was asked)
    AlreadyOpen = 2, // found, and it is the device already open
};

class UpdaterTransport {
public:
    explicit UpdaterTransport(std::shared_ptr<platform::HidBus> bus, int timeoutMs = kTransferTimeoutMs);
    ~UpdaterTransport();
    UpdaterTransport(const UpdaterTransport&) = delete;
    UpdaterTransport& operator=(const UpdaterTransport&) = delete;

    // Looks for a present interface with this identity. With `open`, the
    // match replaces the open device; when nothing matches, the transport
    // ends up closed.
    FindResult find(std::uint16_t vendorId, std::uint16_t productId, bool open);

    bool isOpen() const { return m_device != nullptr; }
    // Why the last open failed; Kind::None after one that worked or when
    // nothing matched.
    const platform::HidOpenError& openError() const { return m_openError; }
    const std::string& devicePath() const { return m_devicePath; }

    // Frames `length` payload bytes and writes them as one output report.
    bool writeFrame(const std::uint8_t* payload, std::size_t length);
    // Reads reports until a valid frame arrives or the time-out has passed
    // since the first attempt. The frame stays in input().
    bool receiveFrame();
    const device::Frame& input() const { return m_input; }

    void close();

private:
    std::shared_ptr<platform::HidBus> m_bus;
    int m_timeoutMs;
    std::unique_ptr<platform::HidDevice> m_device;
    std::string m_devicePath;
    platform::HidOpenError m_openError;
    platform::HidReport m_report{};
    device::Frame m_input{};
};

} // namespace flashwell
