// HidDeviceLink: discovery, open, frame exchange and probe.
#include "device/HidDeviceLink.h"

#include "platform/clock/MonotonicClock.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// How long one input-report fetch may wait in the backend for a fresh
// report. The receive loop still ends at its own deadline.
constexpr int kPollSliceMs = 100;

std::string lowerCase(const std::string& text)
{
    std::string out = text;
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

} // namespace

std::uint8_t frameChecksum(const std::uint8_t* frame)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 63; ++i)
        sum = static_cast<std::uint8_t>(sum + frame[i]);
    return static_cast<std::uint8_t>(0u - sum);
}

HidDeviceLink::HidDeviceLink(std::shared_ptr<platform::HidBus> bus) : bus_(std::move(bus)) {}

HidDeviceLink::~HidDeviceLink()
{
    closeDevice();
}

void HidDeviceLink::setTimeouts(int writeMs, int receiveMs)
{
    writeTimeoutMs_ = writeMs;
    receiveTimeoutMs_ = receiveMs;
}

std::string HidDeviceLink::devicePattern() const
{
    return platform::hidIdentityText(kVendorId, productId_);
}

bool HidDeviceLink::findDevice(const std::string& pattern, bool open)
{
    // Paths are compared in lower case; the whole path is used, however long.
    for (const std::string& path : bus_->enumerate()) {
        if (lowerCase(path).find(pattern) == std::string::npos)
            continue;
        if (open) {
            // Stored whatever it is: a failed open leaves the link closed and
            // the caller's ensureOpen fails, although the device was found.
            device_ = bus_->open(path);
        }
        return true;
    }
    return false;
}

bool HidDeviceLink::isPresent()
{
    bool found = findDevice(devicePattern(), false);
    if (!found)
        closeDevice();
    return found;
}

bool HidDeviceLink::ensureOpen()
{
    if (device_)
        return true;
    findDevice(devicePattern(), true);
    return device_ != nullptr;
}

void HidDeviceLink::closeDevice()
{
    if (device_) {
        device_->cancel();
        device_.reset();
    }
}

bool HidDeviceLink::sendFrame(std::uint8_t length, const std::uint8_t* payload)
{
    if (length > kMaxPayload)
        return false;
    outgoing_.fill(0);
    outgoing_[0] = 0xFF;
    outgoing_[1] = length;
    if (length)
        std::memcpy(outgoing_.data() + 2, payload, length);
    outgoing_[63] = frameChecksum(outgoing_.data());
    if (!device_)
        return false;
    report_[0] = 0x00;
    std::memcpy(report_.data() + 1, outgoing_.data(), kFrameSize);
    switch (device_->writeReport(report_, writeTimeoutMs_)) {
    case platform::HidWriteResult::Ok:
        return true;
    case platform::HidWriteResult::TimedOut:
        return false; // cancelled by the backend; the device stays open
    case platform::HidWriteResult::Failed:
        break;
    }
    // The device refused the report or has gone (unplugged, re-enumerated).
    // Its handle is dead: close it so that the next command opens the
    // device afresh instead of failing on the stale handle for ever.
    closeDevice();
    return false;
}

bool HidDeviceLink::receiveFrame()
{
    std::uint32_t start = platform::monotonicMs();
    bool lastFetchFailed = false;
    for (;;) {
        std::uint32_t elapsed = platform::elapsedMs(start, platform::monotonicMs());
        if (elapsed >= static_cast<std::uint32_t>(receiveTimeoutMs_)) {
            // A handle that failed every fetch up to the deadline belongs to
            // a device that has gone; close it so the next command reopens.
            if (lastFetchFailed)
                closeDevice();
            return false;
        }
        incoming_.fill(0);
        if (!device_)
            return false;
        report_.fill(0);
        int wait = std::min<int>(kPollSliceMs, receiveTimeoutMs_ - static_cast<int>(elapsed));
        std::uint32_t asked = platform::monotonicMs();
        bool fetched = device_->getInputReport(report_, wait);
        lastFetchFailed = !fetched;
        if (fetched) {
            std::memcpy(incoming_.data(), report_.data() + 1, kFrameSize);
            if (incoming_[0] == 0xFF && incoming_[63] == frameChecksum(incoming_.data()))
                return true;
        }
        // Idle, damaged or failed. A backend that cannot wait for a fresh
        // report answers at once; pause then, so waiting costs no CPU.
        if (platform::elapsedMs(asked, platform::monotonicMs()) < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool HidDeviceLink::probe(bool& connected)
{
    if (connected && device_ && isPresent())
        return false;
    std::uint16_t previous = productId_;
    bool found = false;
    for (std::uint16_t candidate : kKnownProductIds) {
        if (found)
            break;
        productId_ = candidate;
        closeDevice();
        found = isPresent();
    }
    bool changed = found != connected || productId_ != previous;
    connected = found;
    return changed;
}
