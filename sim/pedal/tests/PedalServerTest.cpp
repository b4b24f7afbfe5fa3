/*
 * End-to-end tests of PedalServer through the simulated HID bus and hotplug notifier, run once
 * over a Unix socket and once over loopback TCP. They check the enumeration path, idle and real
 * input reports, that a reply is handed out once, plug events, handles that stay dead after an
 * unplug, a failed control command, and a cancel that ends a blocked read.
 */
#include "sim/pedal/PedalServer.h"
#include "platform/hid/HidBus.h"
#include "platform/hotplug/HotplugNotifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace {

std::string socketPath()
{
    // The process id keeps test processes running in parallel from sharing one socket.
    return "/tmp/qz-pedal-test-" + std::to_string(::getpid()) + ".sock";
}

// Builds the same frame as the device tests: a versions request with a checksum byte that brings
// bytes 1 to 64 to zero modulo 256.
platform::HidReport versionsRequest(std::uint16_t product)
{
    platform::HidReport r{};
    const std::uint8_t payload[11] = {
        0x68, 0x23, static_cast<std::uint8_t>(product), static_cast<std::uint8_t>(product >> 8), 2, 0, 0x15, 0, 0,
        0,    0};
    r[1] = 0xFF;
    r[2] = 11;
    std::memcpy(&r[3], payload, 11);
    unsigned sum = 0;
    for (int i = 1; i < 64; ++i)
        sum += r[static_cast<std::size_t>(i)];
    r[64] = static_cast<std::uint8_t>(256 - sum % 256);
    return r;
}

} // namespace

// Every case runs on a Unix socket and on loopback TCP (a free port).
class PedalServer : public ::testing::TestWithParam<const char*> {
protected:
    // The TCP parameter is itself the address. Port 0 makes the server choose one, so the tests
    // use server.socketPath() after start.
    std::string listenAddress() const { return GetParam() == std::string("unix") ? socketPath() : GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Transports, PedalServer, ::testing::Values("unix", "tcp:127.0.0.1:0"),
                         [](const auto& info) { return std::string(info.index == 0 ? "Unix" : "Tcp"); });

TEST_P(PedalServer, ServesEnumerationReportsAndPlugEvents)
{
    auto pedal = std::make_shared<sim::SharedPedal>();
    sim::PedalServer server(pedal, listenAddress());
    ASSERT_TRUE(server.start());
    const std::string address = server.socketPath();
    if (GetParam() != std::string("unix"))
        EXPECT_NE(address, GetParam()) << "the port picked is named";
    auto bus = platform::makeSimHidBus(address);
    platform::HidOpenError error;

    auto devices = bus->enumerate();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].path, "sim:" + address + "#vid_2368&pid_0003");
    EXPECT_EQ(devices[0].vendorId, 0x2368);
    EXPECT_EQ(devices[0].productId, 0x0003);

    auto device = bus->open(devices[0].path, error);
    ASSERT_TRUE(device);
    platform::HidReport report{};
    // With a wait of 0 and nothing asked, the test expects success with an all-zero idle report
    // rather than a failure.
    ASSERT_TRUE(device->getInputReport(report, 0));
    EXPECT_EQ(report[1], 0x00) << "nothing asked yet: an idle report";
    ASSERT_EQ(device->writeReport(versionsRequest(3), 2000), platform::HidWriteResult::Ok);
    ASSERT_TRUE(device->getInputReport(report, 500));
    EXPECT_EQ(report[1], 0xFF);
    EXPECT_EQ(report[3 + 6], 0x15);
    // The reply was already taken by getInputReport, so this read can only time out.
    EXPECT_EQ(device->readReport(report, 50), platform::HidReadResult::TimedOut) << "the reply went out once";

    std::atomic<int> events{0};
    auto notifier = platform::startSimHotplug(address, [&] { ++events; });
    // The pause gives the notifier time to be listening before the unplug, so the event is not
    // missed.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string answer;
    ASSERT_TRUE(sim::sendPedalControl(address, "unplug", answer));
    // Polls for up to about one second for the hotplug callback.
    for (int i = 0; i < 100 && events == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(events.load(), 1);
    EXPECT_TRUE(bus->enumerate().empty());
    EXPECT_EQ(device->writeReport(versionsRequest(3), 2000), platform::HidWriteResult::Failed);

    ASSERT_TRUE(sim::sendPedalControl(address, "plug", answer));
    // The replug brings a new generation, so the old handle's writes keep failing while a fresh
    // open succeeds.
    EXPECT_EQ(device->writeReport(versionsRequest(3), 2000), platform::HidWriteResult::Failed)
        << "a handle from before the unplug stays dead";
    EXPECT_TRUE(bus->open(devices[0].path, error)) << "a fresh open works";

    EXPECT_FALSE(sim::sendPedalControl(address, "fault nonsense", answer));
    // The notifier is dropped before the server stops. After the stop, the bus enumerates nothing.
    notifier.reset();
    server.stop();
    EXPECT_TRUE(bus->enumerate().empty());
}

TEST_P(PedalServer, CancelEndsAWaitingRead)
{
    auto pedal = std::make_shared<sim::SharedPedal>();
    sim::PedalServer server(pedal, listenAddress());
    ASSERT_TRUE(server.start());
    auto bus = platform::makeSimHidBus(server.socketPath());
    platform::HidOpenError error;
    auto device = bus->open(bus->enumerate().at(0).path, error);
    ASSERT_TRUE(device);
    // The cancel comes 100 ms into a 5000 ms read. The read must fail within 2 s, which shows the
    // cancel wakes the waiting read instead of letting it run to its timeout.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        device->cancel();
    });
    platform::HidReport report;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device->readReport(report, 5000), platform::HidReadResult::Failed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    canceller.join();
    // The handle still works after a cancel.
    EXPECT_EQ(device->writeReport(versionsRequest(3), 2000), platform::HidWriteResult::Ok);
    // The read returns the reply to the versions request written just above.
    EXPECT_EQ(device->readReport(report, 1000), platform::HidReadResult::Ok);
}
