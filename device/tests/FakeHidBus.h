/*
 * Test doubles for the platform HID bus. A ScriptedHid holds what a test sets and inspects: listed
 * devices, failure switches, queued input, written reports and the open count. The ScriptedBus and
 * every ScriptedDevice it opens share that one ScriptedHid, so a test can change it after the link
 * has opened. Reads pop queued input and then return idle reports without waiting. The helpers
 * build frames in the link's format: marker at byte 1, length at byte 2, payload from byte 3, and
 * a checksum at byte 64.
 */
#pragma once
// A scripted test bus whose device answers with prepared input reports.
#include "platform/hid/HidBus.h"

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

struct ScriptedHid {
    std::vector<platform::HidDeviceInfo> devices;
    bool openFails = false;
    platform::HidOpenError openError{platform::HidOpenError::Kind::Failed, 0, "scripted failure"};
    bool writeFails = false;
    // Written reports are kept whole, report ID included, so tests index them with payloadByte.
    std::deque<platform::HidReport> inputs; // handed out in order, then idle reports
    std::vector<platform::HidReport> written;
    int opens = 0;
};

class ScriptedDevice final : public platform::HidDevice {
public:
    explicit ScriptedDevice(std::shared_ptr<ScriptedHid> s) : m_s(std::move(s)) {}
    platform::HidWriteResult writeReport(const platform::HidReport& r, int) override
    {
        if (m_s->writeFails)
            return platform::HidWriteResult::Failed;
        m_s->written.push_back(r);
        return platform::HidWriteResult::Ok;
    }
    bool getInputReport(platform::HidReport& r, int) override
    {
        if (m_s->inputs.empty()) {
            // With nothing queued, the read yields an all-zero report and succeeds at once, so a
            // receiver keeps looping until its own deadline.
            r.fill(0);
            return true;
        }
        r = m_s->inputs.front();
        m_s->inputs.pop_front();
        return true;
    }
    platform::HidReadResult readReport(platform::HidReport& r, int t) override
    {
        return getInputReport(r, t) ? platform::HidReadResult::Ok : platform::HidReadResult::Failed;
    }
    void cancel() override {}

private:
    std::shared_ptr<ScriptedHid> m_s;
};

class ScriptedBus final : public platform::HidBus {
public:
    explicit ScriptedBus(std::shared_ptr<ScriptedHid> s) : m_s(std::move(s)) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return m_s->devices; }
    std::unique_ptr<platform::HidDevice> open(const std::string&, platform::HidOpenError& error) override
    {
        // Counted even when the open fails, which lets tests see how often a link retried.
        ++m_s->opens;
        if (m_s->openFails) {
            error = m_s->openError;
            return nullptr;
        }
        return std::make_unique<ScriptedDevice>(m_s);
    }

private:
    std::shared_ptr<ScriptedHid> m_s;
};

// A device interface on the scripted bus; the path says what it is only to
// people reading it.
inline platform::HidDeviceInfo hidDevice(std::string path, std::uint16_t productId, std::uint16_t vendorId = 0x2368)
{
    return {std::move(path), vendorId, productId};
}

// A valid frame (report ID 0 first) with the given payload bytes.
inline platform::HidReport makeReport(const std::vector<std::uint8_t>& payload, bool goodChecksum = true,
                                      std::uint8_t marker = 0xFF)
{
    // Byte 0 stays zero as the report ID.
    platform::HidReport r{};
    r[1] = marker;
    r[2] = static_cast<std::uint8_t>(payload.size());
    // Callers keep payloads at 61 bytes or fewer, the room between byte 3 and the checksum at byte
    // 64.
    std::memcpy(r.data() + 3, payload.data(), payload.size());
    std::uint8_t sum = 0;
    for (int i = 1; i < 64; ++i)
        sum = static_cast<std::uint8_t>(sum + r[static_cast<std::size_t>(i)]);
    // Makes bytes 1 to 64 sum to zero modulo 256. If bytes 1 to 63 sum to 0x30, the checksum is
    // 0xD0. A bad checksum adds 1, so the total becomes 1.
    r[64] = static_cast<std::uint8_t>(0x100 - sum + (goodChecksum ? 0 : 1));
    return r;
}

// Payload byte i of a recorded report.
inline std::uint8_t payloadByte(const platform::HidReport& r, std::size_t i)
{
    // Offset 3 skips the report ID, the marker and the length byte.
    return r[3 + i];
}
