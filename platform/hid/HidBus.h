#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One HID report as it travels: report ID 0 followed by the 64-byte frame.
constexpr std::size_t kHidReportSize = 65;
using HidReport = std::array<std::uint8_t, kHidReportSize>;

enum class HidReadResult { Ok, TimedOut, Failed };
// Failed means the device refused the report or is gone; TimedOut that it
// did not take it in time (the write was cancelled, the device may be fine).
enum class HidWriteResult { Ok, TimedOut, Failed };

// An opened HID device interface. Closing is destruction.
class HidDevice {
public:
    virtual ~HidDevice() = default;

    // Writes one output report; fails when it is not accepted or not
    // completed within timeoutMs (the pending write is then cancelled).
    virtual HidWriteResult writeReport(const HidReport& report, int timeoutMs) = 0;

    // Fetches the device's current input report (a GET_REPORT request, not
    // the interrupt pipe). A device with nothing new to say answers with an
    // idle report. Backends that can tell when a fresh report exists may wait
    // up to maxWaitMs for one instead of answering idle at once; callers loop
    // until their own deadline either way.
    virtual bool getInputReport(HidReport& report, int maxWaitMs) = 0;

    // Reads the next report from the interrupt-in pipe, waiting at most
    // timeoutMs.
    virtual HidReadResult readReport(HidReport& report, int timeoutMs) = 0;

    // Cancels pending I/O: a read or write waiting in another thread returns
    // at once with a failure. Safe to call from any thread.
    virtual void cancel() = 0;
};

// One present HID device interface: the path that opens it and the USB
// identity it was enumerated with. Callers match devices by the numbers; the
// path also carries "vid_xxxx&pid_xxxx" in lower case, for people reading
// traces.
struct HidDeviceInfo {
    std::string path;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;

    bool is(std::uint16_t vendor, std::uint16_t product) const { return vendorId == vendor && productId == product; }
};

// Why a device interface could not be opened: what kind of failure, the
// system's error number (errno; 0 when the backend gave none) and the
// backend's own words (hidapi's hid_error text).
struct HidOpenError {
    enum class Kind {
        None,             // nothing failed
        NotFound,         // the interface is gone (unplugged, re-enumerated)
        PermissionDenied, // it is there, but this user may not open it
        Failed,           // anything else
    };
    Kind kind = Kind::None;
    int systemError = 0;
    std::string text;

    // "Permission denied (errno 13; hidapi: Failed to open ...)"
    std::string describe() const;
};

// What a user whose pedal is there but may not be opened should do, in
// words for a screen or a terminal.
inline constexpr const char* kHidPermissionAdvice =
    "Install the udev rule 70-quorvane-pedal.rules (README: Real devices on Linux).";

// The error of an open that failed with `systemError` and `text`.
HidOpenError hidOpenError(int systemError, std::string text);

// The system's HID device interfaces.
class HidBus {
public:
    virtual ~HidBus() = default;

    // The present device interfaces.
    virtual std::vector<HidDeviceInfo> enumerate() = 0;

    // Opens a path returned by enumerate(); null when that fails, with the
    // reason in `error`.
    virtual std::unique_ptr<HidDevice> open(const std::string& path, HidOpenError& error) = 0;

    // The same text in every process that reaches the same devices through
    // this bus: what a claim on writing to them is named by.
    virtual std::string sharedName() const { return "hid"; }
};

// "vid_xxxx&pid_xxxx" for the given identifiers.
std::string hidIdentityText(std::uint16_t vendorId, std::uint16_t productId);

// The bus the programs use: the pedal simulator when QZ_HID=sim:PATH names
// its socket (or sim:tcp:HOST:PORT), the system's devices otherwise.
std::shared_ptr<HidBus> systemHidBus();

// The system's own devices: hidraw through hidapi on Linux, SetupAPI and HID
// on Windows.
std::shared_ptr<HidBus> makeNativeHidBus();
std::shared_ptr<HidBus> makeSimHidBus(const std::string& socketPath);

} // namespace platform
