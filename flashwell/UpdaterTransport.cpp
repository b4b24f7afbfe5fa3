#include "flashwell/UpdaterTransport.h"

#include "base/MonotonicClock.h"
#include "base/Trace.h"

namespace flashwell {
UpdaterTransport::UpdaterTransport(std::shared_ptr<platform::HidBus> bus, int timeoutMs)
    : m_bus(std::move(bus)), m_timeoutMs(timeoutMs)
{}

UpdaterTransport::~UpdaterTransport()
{
    close();
}

FindResult UpdaterTransport::find(std::uint16_t vendorId, std::uint16_t productId, bool open)
{
    for (const platform::HidDeviceInfo& info : m_bus->enumerate()) {
        if (!info.is(vendorId, productId))
            continue;
        if (m_device && info.path == m_devicePath)
            return FindResult::AlreadyOpen;
        if (!open)
            return FindResult::Found;
        close();
        platform::HidOpenError error;
        m_device = m_bus->open(info.path, error);
        m_openError = error;
        if (!m_device) {
            base::trace("updater: cannot open %s: %s\n", info.path.c_str(), error.describe().c_str());
            return FindResult::NotFound;
        }
        m_devicePath = info.path;
        return FindResult::Found;
    }
    if (open) {
        close();
        m_openError = {};
    }
    return FindResult::NotFound;
}

bool UpdaterTransport::writeFrame(const std::uint8_t* payload, std::size_t length)
{
    device::Frame frame;
    if (!m_device || !device::encodeFrame({payload, length}, frame))
        return false;
    // Timed out: cancelled, the device may still be there. Failed: refused or
    // gone (unplugged, re-enumerated); a dead handle must not be taken for an
    // open device by the next search, which may see the same path again once
    // the device is back.
    const platform::HidWriteResult result = device::writeFrame(*m_device, frame, m_timeoutMs);
    if (result == platform::HidWriteResult::Failed)
        close();
    return result == platform::HidWriteResult::Ok;
}

bool UpdaterTransport::receiveFrame()
{
    std::uint32_t start = base::monotonicMs();
    for (;;) {
        std::uint32_t elapsed = base::elapsedMs(start, base::monotonicMs());
        if (!m_device || elapsed >= static_cast<std::uint32_t>(m_timeoutMs))
            return false;
        m_report.fill(0);
        switch (m_device->readReport(m_report, m_timeoutMs - static_cast<int>(elapsed))) {
        case platform::HidReadResult::Ok:
            device::frameFromReport(m_report, m_input);
            if (device::frameIsValid(m_input))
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
    if (m_device) {
        m_device->cancel();
        m_device.reset();
    }
    m_devicePath.clear();
}

} // namespace flashwell
