/*
 * Builds the sysfs view of the emulated pedal as umockdev description text. The constants here and
 * the numbers in PedalSysfsIdentity feed path helpers that nest each level under its parent.
 * pedalDescription joins the USB device, interface, hid device and hidraw paragraphs and embeds
 * the report descriptor. Only the descriptor keeps state: a function-local static built on first
 * call.
 */
#include "tests/hidraw/emulator/PedalSysfs.h"

#include <cstdio>

namespace hidraw_emu {
namespace {

constexpr const char* kUsbRoot = "/sys/devices/pci0000:00/0000:00:14.0/usb1";
constexpr int kBusNumber = 1;
constexpr unsigned kBusTypeUsb = 3;
constexpr unsigned kUsbHidInterfaceClass = 3;
constexpr unsigned kBcdDevice = 0x0100;

// Formats into a 256-byte stack buffer, so snprintf cuts anything longer to 255 characters.
std::string format(const char* pattern, auto... values)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, values...);
    return text;
}

// Two lowercase hex digits per byte with no separators: 0x06, 0x00, 0xFF becomes "0600ff".
std::string hex(const std::vector<std::uint8_t>& bytes)
{
    std::string out;
    for (std::uint8_t b : bytes)
        out += format("%02x", b);
    return out;
}

// The port the pedal sits on, and its interface.
std::string portName()
{
    return format("%d-1", kBusNumber);
}

// With the default identity (vendor 0x2368, product 0x0003, device number 2) this gives
// "0003:2368:0003.0002". The instance is the USB device number, so a re-enumeration renames this
// directory too.
std::string hidName(const PedalSysfsIdentity& id)
{
    // The kernel numbers hid devices as BUS:VENDOR:PRODUCT.INSTANCE.
    return format("%04X:%04X:%04X.%04X", kBusTypeUsb, id.vendorId, id.productId, id.deviceNumber);
}

} // namespace

const std::vector<std::uint8_t>& pedalReportDescriptor()
{
    static const std::vector<std::uint8_t> descriptor{
        0x06, 0x00, 0xFF, // Usage Page (vendor 0xFF00)
        0x09, 0x01,       // Usage (1)
        0xA1, 0x01,       // Collection (Application)
        0x09, 0x02,       //   Usage (2)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255)
        0x75, 0x08,       //   Report Size (8)
        0x95, 0x40,       //   Report Count (64)
        0x81, 0x02,       //   Input (Data, Variable, Absolute)
        0x09, 0x03,       //   Usage (3)
        0x15, 0x00,       //   Logical Minimum (0)
        0x26, 0xFF, 0x00, //   Logical Maximum (255)
        0x75, 0x08,       //   Report Size (8)
        0x95, 0x40,       //   Report Count (64)
        0x91, 0x02,       //   Output (Data, Variable, Absolute)
        0xC0,             // End Collection
    };
    return descriptor;
}

std::string pedalHidName()
{
    return std::string(kManufacturer) + " " + kProductName;
}

// Every identity maps to the same USB directory, kUsbRoot plus "/1-1"; only the levels below it
// vary.
std::string usbDevicePath(const PedalSysfsIdentity&)
{
    return std::string(kUsbRoot) + "/" + portName();
}

std::string hidDevicePath(const PedalSysfsIdentity& id)
{
    // For example .../usb1/1-1/1-1:1.0/0003:2368:0003.0002: the interface sits under the device,
    // and the hid directory under the interface.
    return usbDevicePath(id) + "/" + portName() + ":1.0/" + hidName(id);
}

std::string hidrawDevicePath(const PedalSysfsIdentity& id)
{
    return hidDevicePath(id) + format("/hidraw/hidraw%d", id.hidrawIndex);
}

std::string hidrawNode(const PedalSysfsIdentity& id)
{
    return format("/dev/hidraw%d", id.hidrawIndex);
}

std::string pedalDescription(const PedalSysfsIdentity& id)
{
    // umockdev wants the paths without the leading /sys.
    auto p = [](const std::string& sysPath) { return sysPath.substr(4); };
    // Parents come first because each later path lies inside an earlier one. The empty line after
    // each paragraph separates it from the next.
    std::string d;
    d += "P: " + p(usbDevicePath(id)) + "\n";
    d += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n";
    // PRODUCT takes unpadded lowercase hex, so the defaults give "2368/3/100", while idVendor and
    // the attributes after it are padded to four digits.
    d += format("E: PRODUCT=%x/%x/%x\n", id.vendorId, id.productId, kBcdDevice);
    d += format("E: BUSNUM=%03d\nE: DEVNUM=%03d\n", kBusNumber, id.deviceNumber);
    d += format("A: idVendor=%04x\nA: idProduct=%04x\nA: bcdDevice=%04x\n", id.vendorId, id.productId, kBcdDevice);
    d += std::string("A: manufacturer=") + kManufacturer + "\nA: product=" + kProductName + "\n";
    d += "A: serial=" + id.serial + "\n";
    d += format("A: busnum=%d\nA: devnum=%d\nA: speed=12\nA: bDeviceClass=00\n", kBusNumber, id.deviceNumber);
    d += "\n";

    d += "P: " + p(usbDevicePath(id)) + "/" + portName() + ":1.0\n";
    d += "E: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usbhid\n";
    d += format("E: INTERFACE=%u/0/0\n", kUsbHidInterfaceClass);
    d += format("A: bInterfaceNumber=00\nA: bInterfaceClass=%02x\nA: bNumEndpoints=02\n", kUsbHidInterfaceClass);
    d += "\n";

    d += "P: " + p(hidDevicePath(id)) + "\n";
    d += "E: SUBSYSTEM=hid\nE: DRIVER=hid-generic\n";
    // Pads vendor and product to eight uppercase digits, "0003:00002368:00000003", unlike the
    // four-digit directory name.
    d += format("E: HID_ID=%04X:%08X:%08X\n", kBusTypeUsb, id.vendorId, id.productId);
    d += "E: HID_NAME=" + pedalHidName() + "\n";
    d += "E: HID_PHYS=usb-0000:00:14.0-1/input0\n";
    d += "E: HID_UNIQ=" + id.serial + "\n";
    d += format("E: MODALIAS=hid:b%04Xg0001v%08Xp%08X\n", kBusTypeUsb, id.vendorId, id.productId);
    d += "H: report_descriptor=" + hex(pedalReportDescriptor()) + "\n";
    d += "\n";

    d += "P: " + p(hidrawDevicePath(id)) + "\n";
    d += format("N: hidraw%d\n", id.hidrawIndex);
    d += "E: SUBSYSTEM=hidraw\n";
    // The minor equals the hidraw index, so hidraw0 is 239:0 both here and in the dev attribute.
    d += format("E: DEVNAME=/dev/hidraw%d\nE: MAJOR=%d\nE: MINOR=%d\n", id.hidrawIndex, kHidrawMajor, id.hidrawIndex);
    d += format("A: dev=%d:%d\n", kHidrawMajor, id.hidrawIndex);
    // Relative to the hidraw0 directory, three levels up is the interface directory, so the link
    // lands on the hid device.
    d += "L: device=../../../" + hidName(id) + "\n";
    d += "\n";
    return d;
}

} // namespace hidraw_emu
