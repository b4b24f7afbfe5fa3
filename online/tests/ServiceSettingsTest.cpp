/*
 * Tests how the update service address is found. parseServiceAddress splits a "host[:port]" text,
 * with port 80 when no port is given. serviceAddressFromSettings reads the program's update-server
 * value from a settings store and falls back to the built-in address when that value is missing or
 * cannot be parsed.
 */
#include "online/ServiceSettings.h"
#include "online/StoredCredentials.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace online;

namespace {

TEST(ServiceSettings, ParsesHostAndPort)
{
    struct Case {
        const char* text;
        bool valid;
        const char* host;
        uint16_t port;
    };
    // Valid ports run from 1 to 65535. An empty host or port, a zero, a value past 65535 or a
    // non-digit makes the whole text invalid.
    const Case cases[] = {
        {"updates.example.org", true, "updates.example.org", 80},
        {"127.0.0.1:8080", true, "127.0.0.1", 8080},
        {"host:65535", true, "host", 65535},
        {"", false, "", 0},
        {":80", false, "", 0},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:8o", false, "", 0},
    };
    for (const Case& c : cases) {
        auto address = parseServiceAddress(c.text);
        ASSERT_EQ(address.has_value(), c.valid) << c.text;
        if (!address)
            continue;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
}

TEST(ServiceSettings, SettingOverridesTheBuiltInAddress)
{
    // A random suffix keeps concurrent runs apart. Removing the file first makes the store start
    // with no value, so the built-in address is expected.
    const auto file = std::filesystem::path(testing::TempDir()) /
                      ("qz-service-settings-" + std::to_string(std::random_device{}()) + ".reg");
    std::filesystem::remove(file);
    platform::SettingsStore store(file.string());
    EXPECT_EQ(serviceAddressFromSettings(store).host, defaultServiceAddress().host);
    EXPECT_EQ(serviceAddressFromSettings(store).port, 80);

    ASSERT_TRUE(store.setString(kProgramKey, kUpdateServerValue, "127.0.0.1:9123"));
    EXPECT_EQ(serviceAddressFromSettings(store).host, "127.0.0.1");
    EXPECT_EQ(serviceAddressFromSettings(store).port, 9123);

    // An unusable value falls back to the built-in address.
    ASSERT_TRUE(store.setString(kProgramKey, kUpdateServerValue, "host:notaport"));
    EXPECT_EQ(serviceAddressFromSettings(store).host, defaultServiceAddress().host);
    std::filesystem::remove(file);
}

} // namespace
