#include "platform/hotplug/HotplugNotifier.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

// The udev monitor needs a netlink socket, which some sandboxes lack; where
// it can start, it must also stop promptly (its thread is joined).
TEST(Hotplug, UdevMonitorStartsAndStopsPromptly)
{
    auto start = std::chrono::steady_clock::now();
    {
        auto notifier = platform::startNativeHotplug([] {});
        if (!notifier)
            GTEST_SKIP() << "no udev netlink monitor here";
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Hotplug, SimulatorWatcherWithoutSimulatorStopsPromptly)
{
    ::setenv("QZ_HID", "sim:/tmp/qz-no-such-simulator.sock", 1);
    auto start = std::chrono::steady_clock::now();
    {
        auto notifier = platform::startHotplugNotifier([] {});
        ASSERT_TRUE(notifier);
    }
    ::unsetenv("QZ_HID");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}
