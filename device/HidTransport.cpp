// HidDeviceLink: discovery, open, frame exchange and probe.
#include "device/HidDeviceLink.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace device {

namespace {

// How long one input-report fetch may wait in the backend for a fresh
// report. The receive loop still ends at its own deadline.
constexpr int kPollSliceMs = 100;

} // namespace

HidDeviceLink::HidDeviceLink(std::shared_ptr<platform::HidBus> bus) : m_bus(std::move(bus)) {}

HidDeviceLink::~HidDeviceLink()
{
    closeDevice();
}

void HidDeviceLink::setTimeouts(int writeMs, int receiveMs)
{
    m_writeTimeoutMs = writeMs;
    m_receiveTimeoutMs = receiveMs;
}

bool HidDeviceLink::findDevice(std::uint16_t vendorId, std::uint16_t productId, bool open)
{
    for (const platform::HidDeviceInfo& info : m_bus->enumerate()) {
        if (!info.is(vendorId, productId))
            continue;
        if (open) {
            // Stored whatever it is: a failed open leaves the link closed and
            // the caller's ensureOpen fails, although the device was found.
            platform::HidOpenError error;
            setDevice(m_bus->open(info.path, error));
            if (!m_device)
                base::trace("pedal: cannot open %s: %s\n", info.path.c_str(), error.describe().c_str());
            m_openError = std::move(error);
        }
        return true;
    }
    return false;
}

bool HidDeviceLink::isPresent()
{
    bool found = findDevice(kVendorId, m_productId, false);
    if (!found)
        closeDevice();
    return found;
}

bool HidDeviceLink::ensureOpen()
{
    if (m_device)
        return true;
    findDevice(kVendorId, m_productId, true);
    return m_device != nullptr;
}

void HidDeviceLink::setDevice(std::unique_ptr<platform::HidDevice> device)
{
    std::unique_ptr<platform::HidDevice> previous;
    {
        std::lock_guard lock(m_deviceLock);
        previous = std::exchange(m_device, std::move(device));
    }
    // Closed outside the lock: closing may wait for the backend.
    if (previous)
        previous->cancel();
}

void HidDeviceLink::closeDevice()
{
    setDevice(nullptr);
}

void HidDeviceLink::cancel()
{
    m_cancelled = true;
    std::lock_guard lock(m_deviceLock);
    if (m_device)
        m_device->cancel();
}

bool HidDeviceLink::sendFrame(std::uint8_t length, const std::uint8_t* payload)
{
    if (m_cancelled || !encodeFrame({payload, length}, m_outgoing) || !m_device)
        return false;
    // A write that timed out was cancelled by the backend; the device stays
    // open. One that failed was refused by a device that has gone (unplugged,
    // re-enumerated): its handle is dead, and closing it lets the next
    // command open the device afresh instead of failing on it for ever.
    const platform::HidWriteResult result = writeFrame(*m_device, m_outgoing, m_writeTimeoutMs);
    if (result == platform::HidWriteResult::Failed)
        closeDevice();
    return result == platform::HidWriteResult::Ok;
}

bool HidDeviceLink::receiveFrame()
{
    std::uint32_t start = base::monotonicMs();
    bool lastFetchFailed = false;
    for (;;) {
        std::uint32_t elapsed = base::elapsedMs(start, base::monotonicMs());
        if (elapsed >= static_cast<std::uint32_t>(m_receiveTimeoutMs)) {
            // A handle that failed every fetch up to the deadline belongs to
            // a device that has gone; close it so the next command reopens.
            if (lastFetchFailed)
                closeDevice();
            return false;
        }
        m_incoming.fill(0);
        if (!m_device || m_cancelled)
            return false;
        m_report.fill(0);
        int wait = std::min<int>(kPollSliceMs, m_receiveTimeoutMs - static_cast<int>(elapsed));
        std::uint32_t asked = base::monotonicMs();
        bool fetched = m_device->getInputReport(m_report, wait);
        lastFetchFailed = !fetched;
        if (fetched) {
            frameFromReport(m_report, m_incoming);
            if (frameIsValid(m_incoming))
                return true;
        }
        // Idle, damaged or failed. A backend that cannot wait for a fresh
        // report answers at once; pause then, so waiting costs no CPU.
        if (base::elapsedMs(asked, base::monotonicMs()) < 1)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool HidDeviceLink::probe(bool& connected)
{
    if (connected && m_device && isPresent())
        return false;
    std::uint16_t previous = m_productId;
    bool found = false;
    for (std::uint16_t candidate : kKnownProductIds) {
        if (found)
            break;
        m_productId = candidate;
        closeDevice();
        found = isPresent();
    }
    bool changed = found != connected || m_productId != previous;
    connected = found;
    return changed;
}

} // namespace device
