#pragma once
// The emulated pedal as the kernel shows it in sysfs: a USB device with one
// HID interface, its hid device and the hidraw class device with its node.
// The text is umockdev's device description format (P:, E:, A:, H:, L:, N:
// lines, one paragraph per device, parents first).
#include <cstdint>
#include <string>
#include <vector>

namespace hidraw_emu {

struct PedalSysfsIdentity {
    std::uint16_t vendorId = 0x2368;
    std::uint16_t productId = 0x0003;
    // The USB device's address on its bus; a re-enumeration gets a new one.
    int deviceNumber = 2;
    // The hidraw minor: /dev/hidrawN.
    int hidrawIndex = 0;
    std::string serial;
};

// Names the emulated device carries, for tests that compare.
inline constexpr const char* kManufacturer = "Quorvane Zorada";
inline constexpr const char* kProductName = "Tuner Pedal";
inline constexpr int kHidrawMajor = 239;

// The report descriptor: vendor usage page, one 64-byte input report and one
// 64-byte output report, no report IDs.
const std::vector<std::uint8_t>& pedalReportDescriptor();

// The HID_NAME the kernel builds: manufacturer and product.
std::string pedalHidName();

// Sysfs paths (starting with /sys/devices/) of the three levels.
std::string usbDevicePath(const PedalSysfsIdentity& id);
std::string hidDevicePath(const PedalSysfsIdentity& id);
std::string hidrawDevicePath(const PedalSysfsIdentity& id);
std::string hidrawNode(const PedalSysfsIdentity& id); // "/dev/hidraw0"

// The whole description, ready for umockdev_testbed_add_from_string.
std::string pedalDescription(const PedalSysfsIdentity& id);

} // namespace hidraw_emu
