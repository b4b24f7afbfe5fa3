/*
 * Tests showIdentity and the two label formatters against Labels, a fake IdentityView that stores
 * each text it is given. Every field starts as "unchanged", so a setter that was never called
 * shows. Each refresh outcome is fed hardware 1.4.2 and firmware 3.0.17. Of the three cases, only
 * VersionsRead fills both version labels; NoDevice writes a message to the firmware label and
 * clears the others, and EnteringUpdateMode calls no setter.
 */
#include "online/IdentityLabels.h"

#include <gtest/gtest.h>

using namespace online;

namespace {

struct Labels : IdentityView {
    std::string firmware = "unchanged", hardware = "unchanged", status = "unchanged";
    void setFirmwareLabel(const char* t) override { firmware = t; }
    void setHardwareLabel(const char* t) override { hardware = t; }
    void setStatusLine(const char* t) override { status = t; }
};

} // namespace

TEST(IdentityLabels, ShowWhatTheRefreshFound)
{
    using device::IdentityRefresh;
    struct Case {
        IdentityRefresh refresh;
        const char* firmware;
        const char* hardware;
        const char* status;
    } cases[] = {
        {IdentityRefresh::VersionsRead, "Firmware Version: 3.0.17", "Hardware Version: 1.4.02", "unchanged"},
        {IdentityRefresh::NoDevice, "Device not connected", "", ""},
        // The device re-enumerates in update mode; the labels stay as they were.
        {IdentityRefresh::EnteringUpdateMode, "unchanged", "unchanged", "unchanged"},
    };
    for (const auto& c : cases) {
        Labels labels;
        showIdentity(labels, c.refresh, {1, 4, 2}, {3, 0, 17});
        EXPECT_EQ(labels.firmware, c.firmware);
        EXPECT_EQ(labels.hardware, c.hardware);
        EXPECT_EQ(labels.status, c.status);
    }
}

TEST(IdentityLabels, PatchHasTwoDigitsAndTheOthersTheirOwn)
{
    // The patch is padded to two digits, so 5 shows as 05 and 255 stays whole; major and minor
    // keep their own width.
    EXPECT_EQ(firmwareLabel({255, 255, 255}), "Firmware Version: 255.255.255");
    EXPECT_EQ(hardwareLabel({10, 0, 5}), "Hardware Version: 10.0.05");
}
