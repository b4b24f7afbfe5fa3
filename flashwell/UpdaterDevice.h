#pragma once
// The updater object: the loaded firmware file, the bootloader connection
// and the device operations that write the image page by page.
#include "flashwell/SfuFile.h"
#include "flashwell/UpdaterTransport.h"

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

namespace flashwell {

// Receives the progress (0 to 100) after every data block.
using ProgressOutput = std::function<void(int percent)>;

struct DeviceIdentity {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend bool operator==(const DeviceIdentity&, const DeviceIdentity&) = default;
};

// The hexadecimal numbers after "vid_" and "pid_" in a text such as
// "vid_2368&pid_8002", in any letter case. None when either is missing,
// has no digits or is longer than four digits.
std::optional<DeviceIdentity> parseIdentityText(std::string_view text);

// The page checksum sent with BOOT_CMD_PAGE_START: areaChecksum of the
// 1024-byte page. A short last page is checked as erased flash holds it,
// padded with 0xFF; nothing past `pageBytes` is read.
std::uint32_t pageChecksum(const std::uint8_t* page, std::size_t pageBytes);

class UpdaterDevice {
public:
    explicit UpdaterDevice(std::shared_ptr<platform::HidBus> bus, int transferTimeoutMs = kTransferTimeoutMs);

    // Loads a firmware file. The target identity becomes the file's. While
    // the identity came from the command line, a failed load keeps the
    // previous file.
    bool load(const std::string& path);
    // Takes a file that was loaded and checked elsewhere (the window thread
    // loads, the worker writes); the target identity becomes the file's.
    void useFile(SfuFile file);
    SfuLoadResult lastLoadResult() const { return m_lastLoadResult; }
    const SfuFile& file() const { return m_file; }

    // Takes the target identity from a text such as "vid_2368&pid_8002",
    // marks it as given and searches the device, opening it. False when the
    // text names no identity or the device is not there (it is then closed).
    bool openByIdentity(std::string_view identityText);
    // Whether the target is present, without opening it.
    bool present();
    bool ensureOpen();
    bool readVersions();
    // Sends the image page by page; true when every page was acknowledged.
    // A set `stop` ends the write (as a failure) before the next block.
    bool writeImage(const ProgressOutput& progress = {}, const std::atomic<bool>* stop = nullptr);
    bool switchMode();
    void close() { m_transport.close(); }
    bool isOpen() const { return m_transport.isOpen(); }
    // The target is there, but its last open was refused: this user may not
    // open it.
    bool openRefused() const { return m_transport.openError().kind == platform::HidOpenError::Kind::PermissionDenied; }

    DeviceIdentity target() const { return m_target; }
    bool identityGiven() const { return m_identityGiven; }
    device::DeviceVersion hardwareVersion() const { return m_hardware; }
    device::DeviceVersion firmwareVersion() const { return m_firmware; }

private:
    bool hasTarget() const { return m_file.loaded() || m_identityGiven; }
    bool sendCommand(std::uint8_t command, std::span<const std::uint8_t> args = {});
    bool sendPayload(const device::CommandPayload& payload);
    bool writePage(std::uint16_t pageIndex, std::uint16_t lastPageIndex, std::size_t offset, std::uint32_t& remaining,
                   const ProgressOutput& progress, const std::atomic<bool>* stop);

    UpdaterTransport m_transport;
    SfuFile m_file;
    SfuLoadResult m_lastLoadResult = SfuLoadResult::CannotOpen;
    DeviceIdentity m_target;
    bool m_identityGiven = false;
    device::DeviceVersion m_hardware, m_firmware;
};

} // namespace flashwell
