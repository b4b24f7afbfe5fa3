/*
 * Tests HidDeviceLink's pedal commands against an in-process simulated pedal whose bus records
 * every report written to it. Each test builds a Rig, which probes once to set `connected`. The
 * test then drives commands and checks the written frames byte by byte through payloadByte, the
 * simulator's stats and stored areas, or the data read back. Fault strings sent over the pedal's
 * control channel make it drop, damage or stop replies. One test feeds hand-built frames through
 * the scripted bus, and the last covers the whole startup readout of runConnectionSequence.
 */
#include "base/Crc32.h"
#include "device/ConnectionSequence.h"
#include "device/HidDeviceLink.h"
#include "device/tests/FakeHidBus.h"
#include "sim/pedal/InProcessPedalBus.h"
#include "sim/pedal/RecordingHidBus.h"

#include <gtest/gtest.h>

#include <functional>

using namespace device;

namespace {

// A link connected to an in-process simulated pedal, with every written
// report recorded.
struct Rig {
    // The probe runs in the constructor, so `connected` already reflects the simulated pedal when
    // a test body starts.
    explicit Rig(sim::PedalOptions options = {})
        : pedal(std::make_shared<sim::SharedPedal>(std::move(options))),
          recorder(std::make_shared<sim::RecordingHidBus>(std::make_shared<sim::InProcessPedalBus>(pedal))),
          link(recorder)
    {
        link.setTimeouts(2000, 300);
        link.probe(connected);
    }

    // Returns by value, so a count taken earlier stays fixed while later commands add reports.
    std::vector<platform::HidReport> written() { return recorder->written(); }
    // The area numbers of the written commands with this code, in order.
    std::vector<int> areasOf(std::uint8_t command)
    {
        std::vector<int> areas;
        for (const auto& r : written())
            if (payloadByte(r, 6) == command)
                areas.push_back(payloadByte(r, 11) | payloadByte(r, 12) << 8);
        return areas;
    }
    std::size_t countCommand(std::uint8_t command)
    {
        std::size_t n = 0;
        for (const auto& r : written())
            n += payloadByte(r, 6) == command;
        return n;
    }
    sim::PedalStats stats()
    {
        // inspect runs the lambda against the simulated device and returns its result.
        return pedal->inspect([](sim::PedalDevice& d) { return d.stats(); });
    }
    std::array<std::uint8_t, 1024> area(int i)
    {
        return pedal->inspect([i](sim::PedalDevice& d) { return d.area(i); });
    }
    void fault(const char* text)
    {
        bool ok = false;
        pedal->control(std::string("fault ") + text, ok);
        // An assertion in a void helper returns only from this helper, so the calling test carries
        // on after a refused fault.
        ASSERT_TRUE(ok) << text;
    }

    std::shared_ptr<sim::SharedPedal> pedal;
    std::shared_ptr<sim::RecordingHidBus> recorder;
    HidDeviceLink link;
    bool connected = false;
};

std::vector<std::uint8_t> pattern(std::size_t n, std::uint8_t seed)
{
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

} // namespace

TEST(DeviceCommands, ReadsIdentity)
{
    sim::PedalOptions options;
    options.hardware = {1, 4, 2};
    options.firmware = {3, 0, 17};
    Rig rig(options);
    ASSERT_TRUE(rig.connected);
    ASSERT_TRUE(rig.link.readIdentity());
    EXPECT_EQ(rig.link.hardwareVersion(), (DeviceVersion{1, 4, 2}));
    EXPECT_EQ(rig.link.firmwareVersion(), (DeviceVersion{3, 0, 17}));
    ASSERT_TRUE(rig.link.uniqueId());
    EXPECT_EQ(*rig.link.uniqueId(), options.uniqueId);
    // Passing true as the connected flag lets the refresh exchange with the device. It reports
    // VersionsRead once the versions come back.
    EXPECT_EQ(rig.link.refreshIdentity(true), IdentityRefresh::VersionsRead);
}

TEST(DeviceCommands, RefreshWithoutDeviceMakesNoExchange)
{
    Rig rig;
    // With the flag false, the refresh reports NoDevice before writing any report.
    EXPECT_EQ(rig.link.refreshIdentity(false), IdentityRefresh::NoDevice);
    EXPECT_TRUE(rig.written().empty());
}

TEST(DeviceCommands, RefreshRetriesInvalidIdentityTwentyFiveTimes)
{
    sim::PedalOptions options;
    // An all-0xFF unique ID is refused, so the refresh keeps asking. The versions it reports are
    // the simulator's defaults, because options leave the firmware unset.
    options.uniqueId.fill(0xFF);
    Rig rig(options);
    EXPECT_EQ(rig.link.refreshIdentity(true), IdentityRefresh::VersionsRead)
        << "the versions are shown whatever the tries gave";
    EXPECT_EQ(rig.countCommand(HID_CMD_READ_UNIQUE_ID), 25u);
    EXPECT_EQ(rig.link.firmwareVersion(), (DeviceVersion{2, 1, 5}));
}

TEST(DeviceCommands, RefreshInUpdateModeWithBlankFirmwareAsksForUpdateMode)
{
    sim::PedalOptions options;
    options.updateMode = true;
    options.firmware = {255, 255, 255};
    Rig rig(options);
    // Update mode makes the simulated pedal enumerate as product 0x8002.
    ASSERT_EQ(rig.link.productId(), 0x8002);
    EXPECT_EQ(rig.link.refreshIdentity(true), IdentityRefresh::EnteringUpdateMode);
    EXPECT_EQ(rig.countCommand(HID_CMD_ENTER_UPDATE_MODE), 1u);
}

TEST(DeviceCommands, AreaWriteGoesOutAsTwentyTwoBlocks)
{
    Rig rig;
    // 1024 bytes go out as 21 blocks of 48 (1008 bytes) plus one of 16. The blocks are numbered 0
    // to 20, and the last carries 0x3FFF. Each frame's length byte is the 11 header bytes plus 48,
    // which is 59.
    auto data = pattern(1024, 3);
    ASSERT_TRUE(rig.link.writeArea(5, data.data()));
    std::vector<platform::HidReport> blocks;
    for (const auto& r : rig.written())
        if (payloadByte(r, 6) == HID_CMD_DATA_BLOCK)
            blocks.push_back(r);
    ASSERT_EQ(blocks.size(), 22u);
    for (std::size_t i = 0; i < 21; ++i) {
        EXPECT_EQ(payloadByte(blocks[i], 5), 48);
        EXPECT_EQ(payloadByte(blocks[i], 7) | payloadByte(blocks[i], 8) << 8, static_cast<int>(i));
        EXPECT_EQ(blocks[i][2], 11 + 48) << "frame length byte";
    }
    EXPECT_EQ(payloadByte(blocks[21], 5), 16);
    EXPECT_EQ(payloadByte(blocks[21], 7) | payloadByte(blocks[21], 8) << 8, 0x3FFF);

    const auto start = rig.written().front();
    EXPECT_EQ(payloadByte(start, 6), HID_CMD_WRITE_AREA);
    EXPECT_EQ(payloadByte(start, 11), 5);
    EXPECT_EQ(payloadByte(start, 13), 5);
    // The start command carries the checksum little-endian in payload bytes 15 to 18. It is taken
    // over 256 words, 1024 bytes divided by 4.
    std::uint32_t sum = payloadByte(start, 15) | payloadByte(start, 16) << 8 | payloadByte(start, 17) << 16 |
                        std::uint32_t(payloadByte(start, 18)) << 24;
    EXPECT_EQ(sum, base::areaChecksum(data.data(), 256));

    // areaWrites only counts writes the simulator accepted, so 1 means the checksum and all blocks
    // matched.
    EXPECT_EQ(rig.stats().areaWrites, 1u) << "the device accepted the checksum";
    auto stored = rig.area(5);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin()));

    std::vector<std::uint8_t> back;
    ASSERT_TRUE(rig.link.readArea(5, back));
    EXPECT_EQ(back, data);
}

TEST(DeviceCommands, CommandHeaderCarriesIdentityAndKinds)
{
    Rig rig;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(rig.link.readArea(0, back));
    for (const auto& r : rig.written()) {
        EXPECT_EQ(payloadByte(r, 0), 0x68);
        EXPECT_EQ(payloadByte(r, 1), 0x23);
        EXPECT_EQ(payloadByte(r, 2), 0x03);
        EXPECT_EQ(payloadByte(r, 3), 0x00);
        std::uint8_t command = payloadByte(r, 6);
        // Byte 4 is 3 only for next-block requests and 2 for every other command.
        EXPECT_EQ(payloadByte(r, 4), command == HID_CMD_NEXT_BLOCK ? 0x03 : 0x02);
    }
    const auto read = rig.written().front();
    EXPECT_EQ(read[2], 15) << "read-area payload length";
    EXPECT_EQ(payloadByte(read, 13), 0x01);
}

TEST(DeviceCommands, ConfigurationRoundTripAndSizeRule)
{
    Rig rig;
    auto config = pattern(300, 1);
    // Payload bytes 12 and 13 hold the configuration's own length, little-endian: 300 is 0x2C,
    // 0x01.
    config[12] = 300 & 0xFF; // the configuration's own length in its header
    config[13] = 300 >> 8;
    ASSERT_TRUE(rig.link.writeConfiguration(rig.connected, config));
    EXPECT_EQ(rig.link.readConfiguration(rig.connected), config);

    // 2039 is the largest size accepted, and 2040 is refused.
    auto largest = pattern(2039, 5);
    largest[12] = 0xF7; // 2039
    largest[13] = 0x07;
    EXPECT_TRUE(rig.link.writeConfiguration(rig.connected, largest));
    EXPECT_EQ(rig.link.readConfiguration(rig.connected), largest);

    // Comparing report counts shows the refusal happens before anything is sent.
    std::size_t before = rig.written().size();
    EXPECT_FALSE(rig.link.writeConfiguration(rig.connected, pattern(2040, 5)));
    EXPECT_EQ(rig.written().size(), before) << "a configuration too large is not written at all";
}

TEST(DeviceCommands, ImageCommandsNeedTheConnectedFlag)
{
    Rig rig;
    // With the flag false, image commands return empty or false and write nothing.
    EXPECT_TRUE(rig.link.readConfiguration(false).empty());
    EXPECT_FALSE(rig.link.writeTempoMap(false, pattern(10, 0)));
    EXPECT_TRUE(rig.written().empty());
}

TEST(DeviceCommands, TempoMapFillsAreasFourToSeven)
{
    Rig rig;
    // 2500 bytes land in areas 4 to 7, which hold 4096 bytes. The rest reads back as 0xFF, and a
    // full 4096-byte map is refused.
    auto map = pattern(2500, 9);
    ASSERT_TRUE(rig.link.writeTempoMap(rig.connected, map));
    std::vector<std::uint8_t> image;
    for (int a = 4; a < 8; ++a) {
        auto area = rig.area(a);
        image.insert(image.end(), area.begin(), area.end());
    }
    EXPECT_TRUE(std::equal(map.begin(), map.end(), image.begin()));
    EXPECT_TRUE(std::all_of(image.begin() + 2500, image.end(), [](auto b) { return b == 0xFF; }));
    EXPECT_FALSE(rig.link.writeTempoMap(rig.connected, pattern(4096, 0)));
}

TEST(DeviceCommands, UserSettingsReadFromPreloadedAreas)
{
    sim::PedalOptions options;
    auto& bank0 = options.areas[2];
    bank0[0] = 4;
    // Bank layout as the reader expects it: generation at bytes 0 to 3 and checksum at 4 to 7,
    // both little-endian, then two bytes, the length at 10 and 11, and the data from 12.
    bank0[1] = bank0[2] = bank0[3] = 0; // generation 4
    std::vector<std::uint8_t> data{0x10, 0x20, 0x30, 0x40, 0x50};
    bank0[8] = 0xCD;
    bank0[9] = 0x2E;
    bank0[10] = static_cast<std::uint8_t>(data.size());
    bank0[11] = 0;
    std::copy(data.begin(), data.end(), bank0.begin() + 12);
    // The word count (5 + 4) / 4 is 2, so the checksum covers the 8 bytes starting at index 8.
    std::uint32_t sum = base::areaChecksum(&bank0[8], (data.size() + 4) / 4);
    for (int i = 0; i < 4; ++i)
        bank0[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sum >> (8 * i));
    Rig rig(options);
    EXPECT_EQ(rig.link.readUserSettings(rig.connected), data);
}

TEST(DeviceCommands, UpdateModeAreaWriteAwaitsOneAcknowledgement)
{
    sim::PedalOptions options;
    options.updateMode = true;
    Rig rig(options);
    ASSERT_EQ(rig.link.productId(), 0x8002);
    auto data = pattern(1024, 77);
    ASSERT_TRUE(rig.link.writeArea(4, data.data()));
    EXPECT_EQ(rig.stats().areaWrites, 1u);
    auto stored = rig.area(4);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin()));
}

TEST(DeviceCommands, DroppedAcknowledgementFailsTheWrite)
{
    Rig rig;
    // With a reply dropped partway, writeArea reports failure.
    rig.fault("drop-reply=3");
    auto data = pattern(1024, 1);
    EXPECT_FALSE(rig.link.writeArea(1, data.data()));
}

TEST(DeviceCommands, DamagedRepliesAreSkipped)
{
    Rig rig;
    // One reply has a damaged checksum and another a wrong marker. The link skips both and still
    // reads a valid identity.
    rig.fault("bad-checksum=1");
    rig.fault("bad-marker=2");
    ASSERT_TRUE(rig.link.readIdentity());
    EXPECT_EQ(rig.link.firmwareVersion(), (DeviceVersion{2, 1, 5}));
    EXPECT_TRUE(uniqueIdIsValid(*rig.link.uniqueId()));
}

TEST(DeviceCommands, ImagesTryEveryAreaAfterOneFails)
{
    // The first reply never comes: the first area's transfer fails, and the
    // image's other areas still go through.
    struct Case {
        const char* name;
        // `areas` lists every area a command was sent for, and `areasWritten` counts the ones the
        // simulator accepted.
        std::function<bool(Rig&)> run;
        std::uint8_t command;
        std::vector<int> areas;
        std::uint32_t areasWritten;
    } cases[] = {
        {"configuration write",
         [](Rig& r) { return r.link.writeConfiguration(r.connected, pattern(100, 1)); },
         HID_CMD_WRITE_AREA,
         {0, 1},
         1},
        {"tempo-map write",
         [](Rig& r) { return r.link.writeTempoMap(r.connected, pattern(3000, 2)); },
         HID_CMD_WRITE_AREA,
         {4, 5, 6, 7},
         3},
        {"configuration read",
         [](Rig& r) { return !r.link.readConfiguration(r.connected).empty(); },
         HID_CMD_READ_AREA,
         {0, 1},
         0},
        {"user-settings read",
         [](Rig& r) { return !r.link.readUserSettings(r.connected).empty(); },
         HID_CMD_READ_AREA,
         {2, 3},
         0},
    };
    for (const auto& c : cases) {
        Rig rig;
        rig.fault("drop-reply=1");
        // The whole image reports failure even though its later areas went through.
        EXPECT_FALSE(c.run(rig)) << c.name;
        EXPECT_EQ(rig.areasOf(c.command), c.areas) << c.name;
        EXPECT_EQ(rig.stats().areaWrites, c.areasWritten) << c.name << ": the areas after the failed one are written";
    }
}

TEST(DeviceCommands, UnplugMidWriteFailsAndNextCommandReopens)
{
    Rig rig;
    // The pedal disappears after five data blocks. After it is plugged back, the next write must
    // reopen it on its own.
    rig.fault("vanish-after-blocks=5");
    auto data = pattern(1024, 2);
    EXPECT_FALSE(rig.link.writeArea(3, data.data()));
    bool ok = false;
    rig.pedal->control("plug", ok);
    ASSERT_TRUE(ok);
    // probe may return false when it sees nothing new, so an unchanged `connected` is also
    // accepted.
    EXPECT_TRUE(rig.link.probe(rig.connected) || rig.connected);
    EXPECT_TRUE(rig.connected);
    EXPECT_TRUE(rig.link.writeArea(3, data.data()));
    auto stored = rig.area(3);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin()));
}

TEST(DeviceCommands, OversizedAreaDataIsRefused)
{
    struct Case {
        const char* name;
        std::vector<platform::HidReport> frames;
    };
    auto ack = makeReport({0x68, 0x23, 0x03, 0x00, 0x02, 0, 0x17, 0, 0, 0, 0});
    // Builds a data-block reply with its length at payload byte 5 and its sequence number
    // little-endian at bytes 7 and 8. The payload is capped at the 61 bytes a frame holds, so n =
    // 49 gives 60 bytes.
    auto block = [](std::uint8_t n, std::uint16_t sequence) {
        std::vector<std::uint8_t> payload{0x68,
                                          0x23,
                                          0x03,
                                          0x00,
                                          0x02,
                                          n,
                                          0x01,
                                          static_cast<std::uint8_t>(sequence),
                                          static_cast<std::uint8_t>(sequence >> 8),
                                          0,
                                          0};
        payload.resize(std::min<std::size_t>(61, 11 + n), 0xAA);
        return makeReport(payload);
    };
    std::vector<Case> cases;
    cases.push_back({"length byte over 48", {ack, block(49, 0x3FFF)}});
    Case tooLong{"more than 1024 bytes", {ack}};
    for (std::uint16_t i = 0; i < 22; ++i)
        tooLong.frames.push_back(block(48, i)); // 1056 bytes, no last-block mark
    cases.push_back(tooLong);
    for (auto& c : cases) {
        auto s = std::make_shared<ScriptedHid>();
        s->devices = {hidDevice("x#vid_2368&pid_0003", 0x0003)};
        s->inputs.assign(c.frames.begin(), c.frames.end());
        HidDeviceLink link(std::make_shared<ScriptedBus>(s));
        link.setProductId(0x0003);
        link.setTimeouts(2000, 200);
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(link.readArea(0, out)) << c.name;
        // Even a refused read must not have grown `out` past one area.
        EXPECT_LE(out.size(), 1024u) << c.name;
    }
}

TEST(ConnectionSequence, ReadsBlocksOrUsesFixedConfigurationForOldBootloader)
{
    {
        Rig rig;
        auto readout = runConnectionSequence(rig.link, rig.connected);
        EXPECT_TRUE(readout.configurationRead);
        EXPECT_TRUE(readout.settingsRead);
        EXPECT_EQ(readout.identity, IdentityRefresh::VersionsRead);
    }
    {
        sim::PedalOptions options;
        options.updateMode = true;
        // An update-mode pedal with firmware 1.0.0 gets a fixed configuration, and no area is read
        // from it.
        options.firmware = {1, 0, 0};
        Rig rig(options);
        auto readout = runConnectionSequence(rig.link, rig.connected);
        EXPECT_EQ(readout.configuration, (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
        EXPECT_FALSE(readout.settingsRead);
        EXPECT_EQ(rig.countCommand(HID_CMD_READ_AREA), 0u);
    }
    {
        Rig rig;
        // Passing false as the flag skips every read and reports NoDevice.
        auto readout = runConnectionSequence(rig.link, false);
        EXPECT_FALSE(readout.configurationRead);
        EXPECT_EQ(readout.identity, IdentityRefresh::NoDevice);
    }
}
