/*
 * Tests HidDeviceLink's transport layer against the scripted bus. It checks framing on send,
 * matching devices by vendor and product numbers, and how probe moves the connected flag and
 * product ID. It also checks open failures, how receive filters frames and keeps its deadline,
 * presence checks, and one exchange with the simulated pedal. Each test owns its ScriptedHid, so
 * it can change the listed devices or queued inputs between calls on the same link.
 */
#include "device/ConnectionSequence.h"
#include "device/HidDeviceLink.h"
#include "device/tests/FakeHidBus.h"
#include "sim/pedal/InProcessPedalBus.h"

#include <gtest/gtest.h>

using namespace device;

namespace {

std::shared_ptr<ScriptedHid> scripted(std::vector<platform::HidDeviceInfo> devices)
{
    auto s = std::make_shared<ScriptedHid>();
    s->devices = std::move(devices);
    return s;
}

} // namespace

TEST(HidTransport, SendFrameBuildsMarkedChecksummedFrame)
{
    auto s = scripted({hidDevice("x#vid_2368&pid_0003", 0x0003)});
    HidDeviceLink link(std::make_shared<ScriptedBus>(s));
    // Setting the product ID directly tells ensureOpen which interface to open without a probe.
    link.setProductId(0x0003);
    ASSERT_TRUE(link.ensureOpen());
    const std::uint8_t payload[] = {9, 8, 7};
    ASSERT_TRUE(link.sendFrame(3, payload));
    ASSERT_EQ(s->written.size(), 1u);
    const auto& r = s->written[0];
    EXPECT_EQ(r[0], 0x00) << "report ID";
    EXPECT_EQ(r[1], 0xFF);
    EXPECT_EQ(r[2], 3);
    EXPECT_EQ(r[3], 9);
    EXPECT_EQ(r[5], 7);
    EXPECT_EQ(r[6], 0) << "bytes past the payload are zero";
    std::uint8_t sum = 0;
    // Starting at index 1 leaves out the report ID. The 64 frame bytes, checksum included, must
    // add to zero.
    for (std::size_t i = 1; i < 65; ++i)
        sum = static_cast<std::uint8_t>(sum + r[i]);
    EXPECT_EQ(sum, 0) << "all 64 frame bytes add up to zero";
    // 62 bytes exceed the 61 that fit, so the send is refused.
    EXPECT_FALSE(link.sendFrame(62, payload)) << "more than 61 payload bytes do not fit";
}

TEST(HidTransport, DevicesMatchByTheirNumbersNotTheirPathText)
{
    // An upper-case path with the pedal's numbers, and a path that reads like
    // the pedal's but belongs to another device.
    auto s = scripted({hidDevice("\\\\?\\HID#VID_2368&PID_0003#7&1A2B", 0x0003),
                       hidDevice("other#vid_2368&pid_8002", 0x8002, 0x1234)});
    HidDeviceLink link(std::make_shared<ScriptedBus>(s));
    // The first path is upper case but matches by its numbers. The second looks like the pedal's
    // path yet carries another vendor number, so it does not match.
    EXPECT_TRUE(link.findDevice(0x2368, 0x0003, false));
    EXPECT_FALSE(link.findDevice(0x2368, 0x8002, false));
    EXPECT_EQ(s->opens, 0) << "searching without the open flag opens nothing";
}

TEST(HidTransport, ProbeTransitions)
{
    struct Step {
        std::vector<platform::HidDeviceInfo> devices;
        bool connectedBefore;
        // expectChanged is probe's return value. It includes a change of product ID alone, not
        // only a change of the connected flag.
        bool expectChanged;
        bool expectConnected;
        std::uint16_t expectProduct;
    };
    // Each case runs its steps on one link, in order.
    std::vector<std::pair<const char*, std::vector<Step>>> cases = {
        // The first probe moves the product identifier from its initial
        // 0x8002 to 0x0003: that alone is a change.
        {"nothing before or after", {{{}, false, true, false, 0x0003}, {{}, false, false, false, 0x0003}}},
        {"both present settles on update mode",
         {{{hidDevice("a#vid_2368&pid_0003", 0x0003), hidDevice("b#vid_2368&pid_8002", 0x8002)},
           false,
           true,
           true,
           0x8002}}},
        {"arrival then unplug",
         {{{hidDevice("a#vid_2368&pid_0003", 0x0003)}, false, true, true, 0x0003}, {{}, true, true, false, 0x0003}}},
        {"re-enumeration into update mode is a change while connected",
         {{{hidDevice("a#vid_2368&pid_0003", 0x0003)}, false, true, true, 0x0003},
          {{hidDevice("a#vid_2368&pid_8002", 0x8002)}, true, true, true, 0x8002}}},
        {"another vendor's device is ignored",
         {{{hidDevice("a#vid_1234&pid_0003", 0x0003, 0x1234)}, false, true, false, 0x0003},
          {{hidDevice("a#vid_1234&pid_0003", 0x0003, 0x1234)}, false, false, false, 0x0003}}},
    };
    for (const auto& [name, steps] : cases) {
        auto s = scripted({});
        // Each case gets a fresh link, and its steps run on that link in order, so a step sees
        // what the previous one left.
        HidDeviceLink link(std::make_shared<ScriptedBus>(s));
        for (const auto& step : steps) {
            // Replacing the listed devices before each step stands in for plugging and unplugging.
            s->devices = step.devices;
            bool connected = step.connectedBefore;
            EXPECT_EQ(link.probe(connected), step.expectChanged) << name;
            EXPECT_EQ(connected, step.expectConnected) << name;
            EXPECT_EQ(link.productId(), step.expectProduct) << name;
            EXPECT_FALSE(link.isOpen()) << name << ": the probe never opens";
        }
    }
}

TEST(HidTransport, ConnectedAndOpenWithDevicePresentIsNoChange)
{
    auto s = scripted({hidDevice("a#vid_2368&pid_0003", 0x0003)});
    HidDeviceLink link(std::make_shared<ScriptedBus>(s));
    bool connected = false;
    ASSERT_TRUE(link.probe(connected));
    ASSERT_TRUE(link.ensureOpen());
    // A second probe with the device still listed and open reports no change and leaves it open.
    EXPECT_FALSE(link.probe(connected));
    EXPECT_TRUE(link.isOpen()) << "a present device stays open";
}

TEST(HidTransport, MatchThatCannotBeOpenedLeavesConnectedButCommandsFail)
{
    auto s = scripted({hidDevice("a#vid_2368&pid_0003", 0x0003)});
    s->openFails = true;
    HidDeviceLink link(std::make_shared<ScriptedBus>(s));
    bool connected = false;
    // probe only enumerates, so it reports the device as connected even though every open fails.
    EXPECT_TRUE(link.probe(connected));
    EXPECT_TRUE(connected);
    EXPECT_FALSE(link.ensureOpen());
    std::vector<std::uint8_t> area;
    EXPECT_FALSE(link.readArea(0, area));
    // readArea fails at the open, before any report is written.
    EXPECT_TRUE(s->written.empty());
}

TEST(HidTransport, AnOpenRefusedForPermissionIsNotPermittedAndReadsNothing)
{
    struct Case {
        platform::HidOpenError::Kind kind;
        IdentityRefresh expected;
        bool triesTheIdentity;
    };
    // Only a refused permission stops the refresh at once; any other open
    // failure keeps the retries a pedal that is coming up may need.
    for (const Case& c : {Case{platform::HidOpenError::Kind::PermissionDenied, IdentityRefresh::NotPermitted, false},
                          Case{platform::HidOpenError::Kind::Failed, IdentityRefresh::VersionsRead, true}}) {
        auto s = scripted({hidDevice("a#vid_2368&pid_0003", 0x0003)});
        s->openFails = true;
        s->openError = {c.kind, 13, "scripted"};
        HidDeviceLink link(std::make_shared<ScriptedBus>(s));
        bool connected = false;
        ASSERT_TRUE(link.probe(connected));
        const ConnectionReadout readout = runConnectionSequence(link, connected);
        EXPECT_EQ(readout.identity, c.expected);
        EXPECT_EQ(link.openError().kind, c.kind);
        EXPECT_EQ(link.openError().text, "scripted");
        // More than one open shows the identity refresh retried. A refused permission stops after
        // the first.
        EXPECT_EQ(s->opens > 1, c.triesTheIdentity) << s->opens;
        if (c.kind == platform::HidOpenError::Kind::PermissionDenied) {
            EXPECT_FALSE(readout.configurationRead);
            EXPECT_FALSE(readout.settingsRead);
        }
    }
}

TEST(HidTransport, ReceiveSkipsIdleAndDamagedFrames)
{
    auto s = scripted({hidDevice("a#vid_2368&pid_0003", 0x0003)});
    HidDeviceLink link(std::make_shared<ScriptedBus>(s));
    link.setProductId(0x0003);
    ASSERT_TRUE(link.ensureOpen());
    // Only the fourth input passes: an idle frame, a bad checksum and a wrong marker are each read
    // and dropped.
    s->inputs.push_back(platform::HidReport{});             // idle
    s->inputs.push_back(makeReport({1, 2, 3}, false));      // bad checksum
    s->inputs.push_back(makeReport({1, 2, 3}, true, 0xFE)); // no marker
    s->inputs.push_back(makeReport({0x42, 0x43}));          // good
    ASSERT_TRUE(link.receiveFrame());
    // incomingFrame index 2 holds payload byte 0, so 0x42 here is the good frame's first payload
    // byte.
    EXPECT_EQ(link.incomingFrame()[2], 0x42);
    // An empty queue shows each skipped frame was read exactly once.
    EXPECT_TRUE(s->inputs.empty());
}

TEST(HidTransport, ReceiveGivesUpAtItsDeadline)
{
    auto s = scripted({hidDevice("a#vid_2368&pid_0003", 0x0003)});
    HidDeviceLink link(std::make_shared<ScriptedBus>(s));
    link.setProductId(0x0003);
    link.setTimeouts(2000, 150);
    ASSERT_TRUE(link.ensureOpen());
    // After this bad frame, the reads return idle zeros without end. receiveFrame can only stop at
    // the 150 ms deadline set above, and the 140 and 1500 ms bounds allow for timer and scheduling
    // slack.
    s->inputs.push_back(makeReport({1}, false));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.receiveFrame());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
}

TEST(HidTransport, PresenceTestClosesAGoneDevice)
{
    auto s = scripted({hidDevice("a#vid_2368&pid_0003", 0x0003)});
    HidDeviceLink link(std::make_shared<ScriptedBus>(s));
    link.setProductId(0x0003);
    ASSERT_TRUE(link.ensureOpen());
    s->devices.clear();
    // Once the device is no longer listed, isPresent reports false and also closes the link.
    EXPECT_FALSE(link.isPresent());
    EXPECT_FALSE(link.isOpen());
}

TEST(HidTransport, WorksAgainstTheSimulatedPedal)
{
    auto pedal = std::make_shared<sim::SharedPedal>();
    HidDeviceLink link(std::make_shared<sim::InProcessPedalBus>(pedal));
    bool connected = false;
    EXPECT_TRUE(link.probe(connected));
    EXPECT_TRUE(connected);
    // The default simulator enumerates as product 0x0003.
    EXPECT_EQ(link.productId(), 0x0003);
    ASSERT_TRUE(link.ensureOpen());
    // A versions request: header with vendor and product, kind 2, command 0x15.
    const std::uint8_t payload[11] = {0x68, 0x23, 0x03, 0x00, 0x02, 0, 0x15, 0, 0, 0, 0};
    ASSERT_TRUE(link.sendFrame(11, payload));
    ASSERT_TRUE(link.receiveFrame());
    // Payload byte 6 sits at incomingFrame index 2 + 6, and the reply echoes command 0x15 there.
    EXPECT_EQ(link.incomingFrame()[2 + 6], 0x15);
}
