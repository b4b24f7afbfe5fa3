#include "flashwell/UpdaterTransport.h"

#include "platform/clock/MonotonicClock.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace flashwell {
namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

UpdaterTransport::UpdaterTransport(std::shared_ptr<platform::HidBus> bus, int timeoutMs)
    : bus_(std::move(bus)), timeoutMs_(timeoutMs)
{
}

UpdaterTransport::~UpdaterTransport() { close(); }

FindResult UpdaterTransport::find(const std::string& pattern, bool open)
{
    for (const std::string& path : bus_->enumerate()) {
        if (lowerCase(path).find(pattern) == std::string::npos)
            continue;
        if (device_ && path == devicePath_)
            return FindResult::AlreadyOpen;
        if (!open)
            return FindResult::Found;
        close();
        device_ = bus_->open(path);
        if (!device_)
            return FindResult::NotFound;
        devicePath_ = path;
        return FindResult::Found;
    }
    if (open)
        close();
    return FindResult::NotFound;
}

bool UpdaterTransport::writeFrame(const std::uint8_t* payload, std::size_t length)
{
    if (!device_ || length > kMaxPayload)
        return false;
    Frame frame = encodeFrame(payload, length);
    report_[0] = 0x00;
    std::memcpy(report_.data() + 1, frame.data(), kFrameSize);
    switch (device_->writeReport(report_, timeoutMs_)) {
    case platform::HidWriteResult::Ok:
        return true;
    case platform::HidWriteResult::TimedOut:
        return false; // cancelled; the device may still be there
    case platform::HidWriteResult::Failed:
        break;
    }
    // Refused or gone (unplugged, re-enumerated): a dead handle must not be
    // taken for an open device by the next search, which may see the same
    // path again once the device is back.
    close();
    return false;
}

bool UpdaterTransport::receiveFrame()
{
    std::uint32_t start = platform::monotonicMs();
    for (;;) {
        std::uint32_t elapsed = platform::elapsedMs(start, platform::monotonicMs());
        if (!device_ || elapsed >= static_cast<std::uint32_t>(timeoutMs_))
            return false;
        report_.fill(0);
        switch (device_->readReport(report_, timeoutMs_ - static_cast<int>(elapsed))) {
        case platform::HidReadResult::Ok:
            std::memcpy(input_.data(), report_.data() + 1, kFrameSize);
            if (frameIsValid(input_))
                return true;
            break; // damaged or foreign: keep reading until the deadline
        case platform::HidReadResult::TimedOut:
            break;
        case platform::HidReadResult::Failed:
            close();
            return false;
        }
    }
}

void UpdaterTransport::close()
{
    if (device_) {
        device_->cancel();
        device_.reset();
    }
    devicePath_.clear();
}

} // namespace flashwell
