// The device link through the simulator's loopback TCP transport, against a
// pedal-sim process started by the test runner (QZ_HID=sim:tcp:HOST:PORT):
// on Windows this is the whole path from the link down to Winsock.
#include "device/DeviceVersion.h"
#include "device/HidDeviceLink.h"
#include "device/PedalFrame.h"
#include "platform/hid/HidBus.h"
#include "platform/hid/SimWire.h"
#include "platform/hotplug/HotplugNotifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

std::string simulatorAddress()
{
    const char* selector = std::getenv("QZ_HID");
    if (!selector || std::strncmp(selector, "sim:tcp:", 8) != 0)
        return {};
    // Skipping the 4 characters "sim:" gives, for example, "tcp:host:9000" from
    // "sim:tcp:host:9000".
    return selector + 4;
}

// Sends a control command ("unplug", "plug") to the simulator.
bool control(const std::string& command)
{
    using namespace platform::simwire;
    int error = 0;
    auto connection = Connection::open(simulatorAddress(), error);
    Message reply;
    // Fails if the connection does not open, the send fails, no reply arrives within the 5000
    // wait, or the reply code is not Ok.
    return connection && connection->send(OpControl, command.data(), command.size()) &&
           connection->receive(reply, 5000) == RecvResult::Ok && reply.code == Ok;
}

class SimulatorOverTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a simulator address every test here is skipped.
        if (simulatorAddress().empty())
            GTEST_SKIP() << "QZ_HID=sim:tcp:HOST:PORT names no simulator";
    }
};

TEST_F(SimulatorOverTcp, LinkReadsIdentityAndWritesAnAreaBack)
{
    device::HidDeviceLink link(platform::systemHidBus());
    bool connected = false;
    // probe reports whether a device is there before the link is opened.
    link.probe(connected);
    ASSERT_TRUE(connected);
    ASSERT_TRUE(link.ensureOpen()) << link.openError().describe();
    ASSERT_TRUE(link.readIdentity());
    // The expected versions are the identity the simulator reports.
    EXPECT_EQ(device::versionText(link.hardwareVersion()), "1.2.03");
    EXPECT_EQ(device::versionText(link.firmwareVersion()), "2.1.05");

    std::vector<std::uint8_t> before;
    // Area 3 reads back as 1024 bytes.
    ASSERT_TRUE(link.readArea(3, before));
    ASSERT_EQ(before.size(), 1024u);
    std::vector<std::uint8_t> written(1024);
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ASSERT_TRUE(link.writeArea(3, written.data()));
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(link.readArea(3, after));
    EXPECT_EQ(after, written);
    // Writing the first read back leaves the simulator's area as the test found it.
    ASSERT_TRUE(link.writeArea(3, before.data()));
}

TEST_F(SimulatorOverTcp, CancelEndsAWaitingReadAndTheHandleStillWorks)
{
    auto bus = platform::systemHidBus();
    const auto devices = bus->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    platform::HidOpenError error;
    auto device = bus->open(devices[0].path, error);
    ASSERT_TRUE(device) << error.describe();
    platform::HidReport report{};
    const auto start = std::chrono::steady_clock::now();
    // The cancel comes 100 ms into a read that would otherwise wait up to 5000.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device->cancel();
    });
    EXPECT_EQ(device->readReport(report, 5000), platform::HidReadResult::Failed);
    // Returning well under the read's own wait shows that the cancel ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    canceller.join();
    // The same handle must still serve a report after the cancel.
    EXPECT_TRUE(device->getInputReport(report, 0));
}

TEST_F(SimulatorOverTcp, UnplugAndPlugReachTheHotplugWatcher)
{
    std::mutex mutex;
    std::condition_variable changed;
    int events = 0;
    // The callback runs on the watcher's thread, so `events` is guarded by the mutex.
    auto notifier = platform::startHotplugNotifier([&] {
        std::lock_guard lock(mutex);
        ++events;
        changed.notify_all();
    });
    ASSERT_TRUE(notifier);
    // The watcher subscribes on its own thread: unplug until it has seen one.
    std::unique_lock lock(mutex);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (events == 0 && std::chrono::steady_clock::now() < deadline) {
        // The mutex is released while the simulator is driven, so the callback can take it.
        lock.unlock();
        ASSERT_TRUE(control("unplug"));
        ASSERT_TRUE(control("plug"));
        lock.lock();
        // Each round waits up to 200 ms; rounds repeat until an event arrives or 10 s pass.
        changed.wait_for(lock, std::chrono::milliseconds(200), [&] { return events > 0; });
    }
    EXPECT_GT(events, 0);
    lock.unlock();
    // The notifier is stopped before the check; the last command was "plug", so one device is
    // expected.
    notifier.reset();
    EXPECT_EQ(platform::systemHidBus()->enumerate().size(), 1u) << "plugged in again";
}

} // namespace
