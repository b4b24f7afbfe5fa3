/*
 * Drives GravikProcess end to end against a local TestHttpServer and an in-process simulated pedal
 * bus, and also covers stored credentials and the firmware handoff to an updater program. Each
 * test gets a fresh folder with its own settings file and a server that answers every request with
 * m_answer. Tests act as the window thread does: handleDeviceChange for plug events, poll for
 * timer ticks, then waits for the worker and the pedal work before checking the server's requests
 * and what RecordingScreens recorded. Derived fixtures install an updater script and run the
 * updater beside the process.
 */
#include "online/GravikProcess.h"
#include "base/WorkerThread.h"
#include "online/FirmwareHandoff.h"
#include "online/IdentityLabels.h"
#include "online/StoredCredentials.h"
#include "online/tests/RecordingScreens.h"
#include "online/tests/TestHttpServer.h"
#include "platform/settings/SettingsStore.h"
#include "sim/pedal/InProcessPedalBus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

using namespace online;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

std::string hexOf(const std::vector<uint8_t>& b)
{
    return hexEncode(b);
}

// A configuration whose header names its own length, so it reads back whole.
Bytes configuration(size_t length, uint8_t seed)
{
    // Length must be at least 14 for the header bytes. The other bytes count up from seed,
    // wrapping at 256.
    Bytes c(length);
    for (size_t i = 0; i < length; ++i)
        c[i] = static_cast<uint8_t>(seed + i);
    // The length is stored little-endian, so 200 gives 0xC8 then 0x00. Lengths of 65536 or more do
    // not fit the two bytes.
    c[12] = static_cast<uint8_t>(length & 0xFF);
    c[13] = static_cast<uint8_t>(length >> 8);
    return c;
}

class GravikProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Unique per run, so concurrent test runs never share a folder.
        m_folder = fs::path(testing::TempDir()) / ("qz-gravik-" + std::to_string(std::random_device{}()) + "-" +
                                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Any leftover folder of the same name is removed before the test starts.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        // Each test's settings file lives in its own folder, so stored credentials and updater
        // paths never carry over between tests.
        m_settings = std::make_unique<platform::SettingsStore>((m_folder / "registry.reg").string());
        // The responder reads m_answer at each request, so a test may change the answer between
        // exchanges and the next request gets the new one.
        m_server = std::make_unique<TestHttpServer>([this](const TestHttpServer::Request&) { return m_answer; });
    }
    void TearDown() override { fs::remove_all(m_folder); }

    void makePedal(sim::PedalOptions options = {})
    {
        m_pedal = std::make_shared<sim::SharedPedal>(std::move(options));
        m_bus = std::make_shared<sim::InProcessPedalBus>(m_pedal);
    }

    // Short retry and exchange times keep the offline tests to seconds; the 10 s retry default is
    // checked by its own test.
    GravikOptions options(uint16_t port)
    {
        GravikOptions o;
        o.server = ServiceAddress{"127.0.0.1", port};
        o.retryInterval = 300ms;
        o.exchangeTimeout = 2000ms;
        o.stopWait = 5000ms;
        o.dataFolder = m_folder.string();
        return o;
    }

    std::unique_ptr<GravikProcess> makeProcess(std::optional<uint16_t> port = std::nullopt)
    {
        // A pedal is made only when none exists, so a test that needs special pedal options calls
        // makePedal before makeProcess.
        if (!m_bus)
            makePedal();
        return std::make_unique<GravikProcess>(m_bus, *m_settings, m_screens, options(port.value_or(m_server->port())));
    }

    // A device change as the window reports it, and the pedal's exchanges
    // it starts, their results delivered.
    void changeDevice(GravikProcess& process)
    {
        process.handleDeviceChange();
        ASSERT_TRUE(process.finishPedalWork(20s));
    }

    // Polls as the window thread does until the worker is idle and what the
    // poll gave the pedal to do is done.
    void settle(GravikProcess& process)
    {
        // The order matters. The worker's reply must be in before poll takes it, and the poll may
        // start pedal work, such as a mandatory configuration write, that finishPedalWork then
        // completes.
        ASSERT_TRUE(process.waitUntilWorkerIdle(10s));
        process.poll();
        ASSERT_TRUE(process.finishPedalWork(20s));
    }

    // Applies one entry as the page does and answers its outcome.
    bool apply(GravikProcess& process, const std::shared_ptr<CQuorvaneUpdate>& update)
    {
        // Clearing first makes the check see only this apply. Success means exactly one outcome,
        // for this very record, reported as succeeded.
        m_screens.applied.clear();
        process.applyUpdates({update});
        if (!process.finishPedalWork(20s))
            return false;
        return m_screens.applied.size() == 1 && m_screens.applied[0].update == update.get() &&
               m_screens.applied[0].succeeded;
    }

    void plug(bool in)
    {
        bool ok = false;
        // The simulated pedal reports through ok whether it understood the command, so a mistyped
        // command fails the test.
        m_pedal->control(in ? "plug" : "unplug", ok);
        ASSERT_TRUE(ok);
    }

    Bytes area(int index)
    {
        // Copying the area into Bytes inside the callback leaves nothing pointing into the device
        // afterwards.
        return m_pedal->inspect([&](sim::PedalDevice& d) {
            const auto& a = d.area(index);
            return Bytes(a.begin(), a.end());
        });
    }

    fs::path m_folder;
    std::unique_ptr<platform::SettingsStore> m_settings;
    // Declared before the server, which reads it until it is stopped.
    Answer m_answer{200, R"({"status":{"message":""}})"};
    std::unique_ptr<TestHttpServer> m_server;
    std::shared_ptr<sim::SharedPedal> m_pedal;
    std::shared_ptr<sim::InProcessPedalBus> m_bus;
    RecordingScreens m_screens;
};

TEST_F(GravikProcessTest, ArrivingDeviceSendsItsValuesAndShowsTheReply)
{
    sim::PedalOptions pedal;
    const Bytes config = configuration(40, 0x10);
    // Area 0 holds the configuration the request must carry as hex in "config". Its length header
    // makes it read back as 40 bytes.
    std::copy(config.begin(), config.end(), pedal.areas[0].begin());
    makePedal(pedal);
    m_answer.body = R"({"status":{"message":"Hello pedal"},"helpLinks":[{"label":"Manual","url":"u"}],
                       "updates":[{"type":"tempo map","fileData":"0102"}]})";
    auto process = makeProcess();
    // Credentials set before the device arrives go into the first request.
    process->setCredentials("ann", "secret");
    changeDevice(*process);
    EXPECT_TRUE(process->deviceConnected());
    EXPECT_EQ(m_screens.firmwareLabel, "Firmware Version: 2.1.05");
    settle(*process);

    auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/myquorvane/request.cfm");
    // The body is compared whole, so field order and spelling are part of the expectation;
    // "userSettings" is empty because nothing was set for it.
    const std::string expected =
        "{\"config\":\"" + hexOf(config) +
        R"(","userSettings":"","clientID":7406,"clientVersion":"01000003","version":"020105",)"
        R"("modelID":0003,"username":"ann","password":"secret","UDID":"515A00174299102030405060"})";
    EXPECT_EQ(requests[0].body, expected);
    // Only one status text is recorded because the poll takes the latest text once; the earlier
    // "Connecting to network..." was replaced before it.
    EXPECT_EQ(m_screens.statusTexts, (std::vector<std::string>{"Hello pedal"}));
    EXPECT_EQ(m_screens.accountTexts, (std::vector<std::string>{"ann"}));
    EXPECT_EQ(process->updates().size(), 1u);
    EXPECT_EQ(process->helpLinks().size(), 1u);
    // shownLinks counts help links handed to the screens. The link's url "u" is not an openable
    // one, yet it is still kept and shown.
    EXPECT_EQ(m_screens.shownLinks, 1u);
    EXPECT_TRUE(process->online());
}

TEST_F(GravikProcessTest, EmptyStatusMessageShowsConnected)
{
    // The fixture's default answer carries an empty status message, which the process shows as the
    // connected text.
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    ASSERT_FALSE(m_screens.statusTexts.empty());
    EXPECT_EQ(m_screens.statusTexts.back(), "Connected to network");
}

TEST_F(GravikProcessTest, QueuedCommandIsNotRepeatedWhileQueuedOrRunning)
{
    // The 400 ms delay keeps the first exchange inside the server while the test tries to queue
    // more.
    m_answer.delayMs = 400;
    auto process = makeProcess();
    changeDevice(*process);                        // queues one request
    ASSERT_TRUE(m_server->waitForRequests(1, 5s)); // it is running now
    process->queueCommand(kRunUpdateRequest);
    process->requestIfConnected();
    // One is expected: the running request, with neither later call adding a second.
    EXPECT_EQ(process->queuedCommands(), 1u);
    process->queueCommand(kCallCloseURL);
    process->queueCommand(kCallCloseURL);
    // Two close commands add one entry, since a duplicate of a queued command is not appended.
    EXPECT_EQ(process->queuedCommands(), 2u);
    settle(*process);
    EXPECT_EQ(m_server->requests().size(), 1u); // no close URL known yet: nothing sent for it
}

TEST_F(GravikProcessTest, ServerDownRetriesOnDefaultPathThenEveryInterval)
{
    // A 401 counts as a failed exchange like an unreachable server.
    m_answer = Answer{401, "no"};
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    EXPECT_EQ(
        m_screens.statusTexts,
        (std::vector<std::string>{"Unable to connect to server."})); // "Connecting..." was overwritten before the poll
    EXPECT_FALSE(process->online());
    // A failed request is sent once more on the default path before the process goes offline.
    EXPECT_EQ(m_server->requests().size(), 2u); // the request and its retry on the default path

    const auto start = std::chrono::steady_clock::now();
    // Each poll may start an offline attempt once the 300 ms interval has passed; the loop stops
    // at six requests or after 5 s.
    while (m_server->requests().size() < 6 && std::chrono::steady_clock::now() - start < 5s) {
        process->poll();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(m_server->requests().size(), 6u);
    // Not before the interval: three attempts took at least two intervals.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);

    // Without a device there are no more attempts.
    plug(false);
    // Unplugging stops the retries: ten polls over 500 ms, longer than one interval, add no
    // request.
    changeDevice(*process);
    settle(*process);
    const size_t seen = m_server->requests().size();
    for (int i = 0; i < 10; ++i) {
        process->poll();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(m_server->requests().size(), seen);
}

// The pedal's bus as a user without the udev rule meets it: the pedal is
// listed, but opening it is refused for permission while `refused` is set.
class RefusingBus final : public platform::HidBus {
public:
    explicit RefusingBus(std::shared_ptr<platform::HidBus> inner) : m_inner(std::move(inner)) {}
    std::vector<platform::HidDeviceInfo> enumerate() override { return m_inner->enumerate(); }
    std::unique_ptr<platform::HidDevice> open(const std::string& path, platform::HidOpenError& error) override
    {
        // The flag is atomic because the test flips it while the process may be opening the device
        // on another thread.
        if (refused) {
            // EACCES is what the process must classify as PermissionDenied below.
            error = platform::hidOpenError(EACCES, path + ": Failed to open");
            return nullptr;
        }
        return m_inner->open(path, error);
    }
    std::atomic<bool> refused{true};

private:
    std::shared_ptr<platform::HidBus> m_inner;
};

TEST_F(GravikProcessTest, APedalThatMayNotBeOpenedIsShownButNeverAskedAbout)
{
    makePedal();
    auto refusing = std::make_shared<RefusingBus>(m_bus);
    auto process = std::make_unique<GravikProcess>(refusing, *m_settings, m_screens, options(m_server->port()));
    changeDevice(*process);
    EXPECT_TRUE(process->deviceConnected());
    ASSERT_TRUE(process->pedalRefusal().has_value());
    EXPECT_EQ(process->pedalRefusal()->kind, platform::HidOpenError::Kind::PermissionDenied);
    EXPECT_EQ(m_screens.firmwareLabel, kDeviceNotPermittedText);

    // Offline with a pedal, the poll would ask again every interval, and a
    // sign-in at once: neither does for a pedal nothing was read from.
    process->signIn("ann", "pw", false);
    // Twenty polls 50 ms apart span over three retry intervals of 300 ms, so a retry would have
    // shown up if one were made.
    for (int i = 0; i < 20; ++i) {
        process->poll();
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(process->waitUntilWorkerIdle(10s));
    // The streamed message is evaluated only when the expectation fails, and then the list is not
    // empty, so front() is valid there.
    EXPECT_TRUE(m_server->requests().empty()) << m_server->requests().front().body;

    // The rule installed and the pedal plugged in again: it is read and asked about.
    refusing->refused = false;
    // Both the unplug and the plug are reported separately, as the window would see them, so the
    // process probes the pedal afresh.
    plug(false);
    changeDevice(*process);
    plug(true);
    changeDevice(*process);
    settle(*process);
    EXPECT_FALSE(process->pedalRefusal().has_value());
    EXPECT_EQ(m_screens.firmwareLabel, "Firmware Version: 2.1.05");
    ASSERT_EQ(m_server->requests().size(), 1u);
    EXPECT_NE(m_server->requests()[0].body.find(R"("UDID":"515A00174299102030405060")"), std::string::npos);
}

TEST_F(GravikProcessTest, StatusShowsConnectingWhileTheExchangeRuns)
{
    // The 1500 ms delay holds the exchange open long enough for a poll to see the connecting text
    // first.
    m_answer.delayMs = 1500;
    auto process = makeProcess();
    changeDevice(*process);
    // Up to a hundred polls 10 ms apart, about 1 s, stop at the first status text the screens
    // receive.
    for (int i = 0; i < 100 && m_screens.statusTexts.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        process->poll();
    }
    ASSERT_EQ(m_screens.statusTexts.size(), 1u);
    EXPECT_EQ(m_screens.statusTexts[0], "Connecting to network...");
    settle(*process);
    EXPECT_EQ(m_screens.statusTexts.back(), "Connected to network");
}

TEST_F(GravikProcessTest, UnplugCallsCloseUrlOnceWithTheLastDocumentAndEmptiesLists)
{
    // The reply names both a close path and a next request path, but only the close path is used,
    // because the unplug sends no further request.
    m_answer.body = R"({"closeURL":"/bye.cfm","requestURL":"/next.cfm","helpLinks":[{"label":"a","url":"b"}],
                       "updates":[{"type":"notice","message":"hi"}]})";
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    ASSERT_EQ(process->updates().size(), 1u);
    ASSERT_EQ(process->helpLinks().size(), 1u);

    plug(false);
    changeDevice(*process);
    EXPECT_FALSE(process->deviceConnected());
    // The lists are emptied by the device change itself, before any poll or settle.
    EXPECT_TRUE(process->updates().empty());
    EXPECT_TRUE(process->helpLinks().empty());
    EXPECT_EQ(m_screens.shownUpdates, 0u);
    EXPECT_EQ(m_screens.firmwareLabel, "Device not connected");
    settle(*process);
    // A second report with the pedal still absent changes nothing, so no second close call is
    // made.
    changeDevice(*process); // no change: nothing more
    settle(*process);

    auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/bye.cfm");
    // The close call carries the same document as the last request.
    EXPECT_EQ(requests[1].body, requests[0].body);
}

TEST_F(GravikProcessTest, MandatoryConfigurationIsWrittenAtTheNextPollAndNeverListed)
{
    const Bytes config = configuration(100, 0x30);
    // Three entries: a mandatory configuration with data, an optional configuration with one byte,
    // and a firmware update marked not mandatory with no data.
    m_answer.body = R"({"updates":[{"type":"config","mandatory":"1","fileData":")" + hexOf(config) +
                    R"("},{"type":"config","fileData":"00"},{"type":"firmware","mandatory":"0"}]})";
    auto process = makeProcess();
    changeDevice(*process);
    ASSERT_TRUE(process->waitUntilWorkerIdle(10s));
    // Area bytes read 0xFF when unwritten, so this shows the mandatory write waits for the poll
    // rather than the worker.
    EXPECT_EQ(area(0)[0], 0xFF); // nothing written before the poll
    process->poll();
    ASSERT_TRUE(process->finishPedalWork(20s));

    const Bytes a0 = area(0);
    EXPECT_TRUE(std::equal(config.begin(), config.end(), a0.begin()));
    // Byte 100 is still 0xFF, so exactly the 100 configuration bytes were written.
    EXPECT_EQ(a0[100], 0xFF);
    // The optional config stays; the firmware without data is dropped.
    ASSERT_EQ(process->updates().size(), 1u);
    EXPECT_EQ(process->updates()[0]->kind(), UpdateKind::Config);
    EXPECT_FALSE(process->updates()[0]->mandatory);
    // The configuration block was read back and goes with the next request.
    EXPECT_EQ(process->configurationBlock(), config);
    process->requestIfConnected();
    settle(*process);
    auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("\"config\":\"" + hexOf(config) + "\""), std::string::npos);
}

TEST_F(GravikProcessTest, ApplyAllAndSingleEntries)
{
    auto process = makeProcess();
    // With no updates yet, both applying all and applying entry 0 report nothing started.
    EXPECT_FALSE(process->applyUpdate(GravikProcess::kApplyAll)); // empty list
    EXPECT_FALSE(process->applyUpdate(0));

    m_answer.body = R"({"updates":[{"type":"notice","message":"read me"},{"type":"tempo map","fileData":"42"},
                                  {"type":"tempo map","fileData":"4310E02E"}]})";
    changeDevice(*process);
    settle(*process);
    ASSERT_EQ(process->updates().size(), 3u);
    // Collects the outcomes reported since the last call and clears them, so each check sees one
    // apply's results.
    const auto outcomes = [&] {
        std::vector<bool> seen;
        for (const auto& a : m_screens.applied)
            seen.push_back(a.succeeded);
        m_screens.applied.clear();
        return seen;
    };
    EXPECT_TRUE(process->applyUpdate(0));
    ASSERT_TRUE(process->finishPedalWork(20s));
    EXPECT_EQ(outcomes(), std::vector<bool>{false}) << "a notice does nothing";
    // Index 3 is past the three entries, so nothing starts and area 4 stays unwritten.
    EXPECT_FALSE(process->applyUpdate(3));
    EXPECT_EQ(area(4)[0], 0xFF);
    // All: every entry attempted in list order; the notice says no.
    EXPECT_TRUE(process->applyUpdate(GravikProcess::kApplyAll));
    ASSERT_TRUE(process->finishPedalWork(20s));
    EXPECT_EQ(outcomes(), (std::vector<bool>{false, true, true}));
    const Bytes a4 = area(4);
    // Applying all writes the two tempo maps in list order, so the later 4-byte one is what stays,
    // followed by 0xFF.
    EXPECT_EQ((Bytes{a4[0], a4[1], a4[2], a4[3], a4[4]}), (Bytes{0x43, 0x10, 0xE0, 0x2E, 0xFF}));
    EXPECT_TRUE(apply(*process, process->updates()[1]));
    EXPECT_EQ(area(4)[0], 0x42);
    // Writing the 1-byte entry leaves 0xFF after it, where the longer map had 0x10, so a write
    // replaces the whole area rather than overlaying it.
    EXPECT_EQ(area(4)[1], 0xFF);
}

TEST_F(GravikProcessTest, TheEntriesChosenAreAppliedWhateverListANewerReplyBrings)
{
    m_answer.body = R"({"updates":[{"type":"tempo map","fileData":"42"}]})";
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    // The shared pointer keeps the chosen record alive even after the list it came from is
    // replaced.
    const UpdateList chosen = {process->updates()[0]};
    // A newer reply puts another entry in the same row before the choice
    // is applied.
    m_answer.body = R"({"updates":[{"type":"tempo map","fileData":"4310E02E"}]})";
    process->requestIfConnected();
    settle(*process);
    ASSERT_EQ(process->updates()[0]->bytes, (Bytes{0x43, 0x10, 0xE0, 0x2E}));
    process->applyUpdates(chosen);
    ASSERT_TRUE(process->finishPedalWork(20s));
    EXPECT_EQ(area(4)[0], 0x42) << "the entry chosen, not the row's newer one";
    EXPECT_EQ(area(4)[1], 0xFF);
}

TEST_F(GravikProcessTest, AnUnplugCutsTheReadShortAndThePedalIsLookedForAgain)
{
    // Replies come too late for every wait: reading the identity with its
    // retries would take minutes.
    makePedal();
    bool ok = false;
    // Every pedal reply arrives 2.5 s late, so reading the identity with its retries would take
    // minutes unless the unplug stops it.
    m_pedal->control("fault late=2500", ok);
    ASSERT_TRUE(ok);
    auto process = makeProcess();
    process->handleDeviceChange();
    // handleDeviceChange only starts the read, so the pedal is still busy when the unplug is
    // reported.
    ASSERT_TRUE(process->pedalBusy());
    plug(false);
    const auto unplugged = std::chrono::steady_clock::now();
    process->handleDeviceChange();
    ASSERT_TRUE(process->finishPedalWork(20s));
    // Cutting the read short must take well under one late reply's 2.5 s.
    EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 2000ms) << "the read was not cut short";
    EXPECT_FALSE(process->deviceConnected());
    EXPECT_TRUE(m_server->requests().empty()) << "nothing half-read was sent";
}

TEST_F(GravikProcessTest, AWriteCutShortSaysThePedalMayBeIncompleteAndRefreshOffersItAgain)
{
    struct Case {
        const char* type;
        const char* said;
        int area;
    };
    // One configuration and one tempo map, each with the message expected when its write breaks
    // off and the area it lands in.
    for (const Case c : {Case{"config", pedal_messages::kConfigurationIncomplete, 0},
                         Case{"tempo map", pedal_messages::kTempoMapIncomplete, 4}}) {
        // 200 bytes are more than two blocks, so the pedal vanishes partway through the write.
        const Bytes image = configuration(200, 0x40);
        m_answer.body = std::string(R"({"updates":[{"type":")") + c.type + R"(","fileData":")" + hexOf(image) + R"("}]})";
        // Each case gets a fresh pedal and process, so faults and lists do not carry over.
        makePedal();
        auto process = makeProcess();
        changeDevice(*process);
        settle(*process);
        ASSERT_EQ(process->updates().size(), 1u) << c.type;
        // The pedal goes after the second block of the first area.
        bool ok = false;
        m_pedal->control("fault vanish-after-blocks=2", ok);
        ASSERT_TRUE(ok);
        m_screens.statusTexts.clear();
        EXPECT_FALSE(apply(*process, process->updates()[0])) << c.type;
        EXPECT_EQ(m_screens.statusTexts, (std::vector<std::string>{c.said})) << c.type;

        // Back again: a refresh offers the same update, and it goes in whole.
        m_pedal->control("clear-faults", ok);
        plug(true);
        changeDevice(*process);
        process->requestIfConnected();
        settle(*process);
        ASSERT_EQ(process->updates().size(), 1u) << c.type;
        EXPECT_TRUE(apply(*process, process->updates()[0])) << c.type;
        const Bytes stored = area(c.area);
        EXPECT_TRUE(std::equal(image.begin(), image.end(), stored.begin())) << c.type;
    }
}

TEST_F(GravikProcessTest, WritesNeedAConnectedDevice)
{
    auto process = makeProcess();
    auto tempo = std::make_shared<CQuorvaneTempoMapUpdate>();
    tempo->bytes = {1, 2, 3};
    // The process was never told of a device, so applying must fail before anything reaches the
    // pedal.
    EXPECT_FALSE(apply(*process, tempo)); // never probed: not connected
    EXPECT_EQ(area(4)[0], 0xFF);
}

TEST_F(GravikProcessTest, ReplyTooLargeIsAFailureLikeAnyOther)
{
    // A first reply names the path of the next request.
    m_answer.body = R"({"requestURL":"/next.cfm"})";
    makePedal();
    GravikOptions o = options(m_server->port());
    // A 1000-byte cap lets the first small reply through but not the 5000-character notice.
    o.maxReplyBytes = 1000;
    GravikProcess process(m_bus, *m_settings, m_screens, o);
    changeDevice(process);
    settle(process);
    ASSERT_TRUE(process.online());

    m_answer.body = R"({"updates":[{"type":"notice","message":")" + std::string(5000, 'x') + R"("}]})";
    process.requestIfConnected();
    settle(process);
    ASSERT_FALSE(m_screens.statusTexts.empty());
    EXPECT_EQ(m_screens.statusTexts.back(), online_status::kReplyTooLarge);
    EXPECT_TRUE(process.updates().empty());
    // The oversized reply counts as a failed exchange, so the process goes offline and the regular
    // retry takes over.
    EXPECT_FALSE(process.online()) << "the offline retry takes over";
    const auto requests = m_server->requests();
    // Three requests: the first on the default path, the refused one on /next.cfm, and its retry
    // on the default path.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "/next.cfm");
    EXPECT_EQ(requests[2].path, kDefaultRequestPath) << "asked once more on the default path";
}

TEST_F(GravikProcessTest, AReplyOverItsMemoryBudgetIsAFailureLikeAnyOther)
{
    m_answer.body = R"({"requestURL":"/next.cfm"})";
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    ASSERT_TRUE(process->online());

    // Small on the wire, but nested far deeper than any reply: refused
    // before it costs memory.
    std::string deep;
    // A thousand nested status objects make about 11 kB of text, small on the wire but deeper than
    // the reader accepts.
    for (int i = 0; i < 1000; ++i)
        deep += R"({"status":)";
    m_answer.body = deep + "{}" + std::string(1000, '}');
    process->requestIfConnected();
    settle(*process);
    ASSERT_FALSE(m_screens.statusTexts.empty());
    EXPECT_EQ(m_screens.statusTexts.back(), online_status::kReplyTooLarge);
    EXPECT_FALSE(process->online()) << "the offline retry takes over";
    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].path, "/next.cfm");
    EXPECT_EQ(requests[2].path, kDefaultRequestPath) << "asked once more on the default path";
}

TEST_F(GravikProcessTest, NextRequestFollowsTheRepliesPathAndFallsBackToTheDefault)
{
    // Every request on /next.cfm is refused and every other one succeeds, naming /next.cfm as the
    // next path.
    m_server->setResponder([](const TestHttpServer::Request& r) {
        if (r.path == "/next.cfm")
            return Answer{401, "refused"};
        return Answer{200, R"({"requestURL":"/next.cfm"})"};
    });
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    process->requestIfConnected();
    settle(*process);
    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].path, kDefaultRequestPath);
    EXPECT_EQ(requests[1].path, "/next.cfm");
    // The refused request is sent again on the default path with the same body, and that retry
    // succeeding keeps the process online.
    EXPECT_EQ(requests[2].path, kDefaultRequestPath);
    EXPECT_EQ(requests[2].body, requests[1].body) << "the same document, sent again";
    EXPECT_TRUE(process->online());
}

TEST_F(GravikProcessTest, PicturesReachThePageAsModelLogoStatus)
{
    // Three bitmap files whose pixel data differ in size show which went where.
    auto bitmap = [](size_t pixelBytes) {
        // Only the low byte of the size is set, which is enough for files of 15 to 17 bytes, so
        // bitmapView accepts each one and its view size equals pixelBytes.
        Bytes file(14 + pixelBytes, 0);
        file[0] = 'B';
        file[1] = 'M';
        file[2] = static_cast<uint8_t>(file.size());
        return hexEncode(file);
    };
    m_answer.body = R"({"imageData":")" + bitmap(1) + R"(","logoData":")" + bitmap(2) + R"(","status":{"imageData":")" +
                    bitmap(3) + R"(","message":""}})";
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    // The view sizes 1, 2 and 3 in that order show the model, the logo and the status pictures
    // each reached their own place.
    EXPECT_EQ(m_screens.pictures, (std::vector<size_t>{1, 2, 3}));
}

TEST(GravikOptions, OfflineRetryWaitsTenSecondsByDefault)
{
    EXPECT_EQ(GravikOptions{}.retryInterval, 10000ms);
}

TEST_F(GravikProcessTest, DestructionDuringAnExchangeStopsTheWorkerAfterItsLastCall)
{
    m_answer.delayMs = 1500;
    m_answer.body = R"({"closeURL":"/bye.cfm"})";
    makePedal();
    GravikOptions o = options(m_server->port());
    // A 100 ms stop wait is far shorter than the 1500 ms exchange, so destruction has to leave the
    // worker running.
    o.stopWait = 100ms;
    auto process = std::make_unique<GravikProcess>(m_bus, *m_settings, m_screens, o);
    changeDevice(*process);
    ASSERT_TRUE(m_server->waitForRequests(1, 5s)); // the worker is inside the exchange
    const auto start = std::chrono::steady_clock::now();
    process.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "the window does not wait for the network";
    // The worker that could not be joined in time is handed over as an adopted thread, which is
    // counted here and joined below.
    EXPECT_EQ(base::adoptedThreadCount(), 1u);

    // The worker finishes its exchange, makes the close call the reply asked
    // for, and stops: nothing more is sent after it.
    ASSERT_TRUE(base::joinAdoptedThreads(10s));
    EXPECT_EQ(base::adoptedThreadCount(), 0u);
    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 2u);
    // After its delayed reply the worker still makes the close call that reply named, and sends
    // nothing after it.
    EXPECT_EQ(requests[1].path, "/bye.cfm");
}

// Set before main: its destructor runs after every exit handler registered
// later, so it sees whether a detached worker was still alive.
struct ExitWitness {
    ~ExitWitness()
    {
        // std::_Exit ends the process at once with 9, so the death test below sees a code other
        // than 0 whenever a worker outlived the exit handlers.
        if (armed && runningWorkers() != 0)
            std::_Exit(9); // destructors ran under a live worker
    }
    // armed is only set inside the death test's child process, so ordinary runs of the test binary
    // never check.
    bool armed = false;
} exitWitness;

TEST_F(GravikProcessTest, ProcessExitWaitsForADetachedWorker)
{
    // The threadsafe style runs the block in a freshly started copy of the test binary rather than
    // a fork of this threaded process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    m_answer.delayMs = 800;
    makePedal();
    // A static is used because the function given to std::atexit cannot capture; the child process
    // uses the server's value set just before.
    static TestHttpServer* server = nullptr;
    server = m_server.get();
    // Exit codes 3 and 4 tell which wait failed in the child. Code 0 means std::exit ran its
    // handlers, joined the detached worker, and left the witness with no running worker.
    EXPECT_EXIT(
        {
            exitWitness.armed = true;
            // Runs after the handler that joins the worker: the server has
            // answered by then and its threads must end before Poco's own
            // statics go.
            std::atexit([] { server->stop(); });
            GravikOptions o = options(m_server->port());
            o.stopWait = 50ms;
            auto process = std::make_unique<GravikProcess>(m_bus, *m_settings, m_screens, o);
            process->handleDeviceChange();
            if (!process->finishPedalWork(20s))
                std::_Exit(4);
            if (!m_server->waitForRequests(1, 5s))
                std::_Exit(3);
            process.reset();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(GravikProcessTest, TypedCredentialsAreLimitedToWhatIsStored)
{
    // Both texts are longer than the 60 characters kept: the name by 10 and the password by 5.
    const std::string longName(70, 'n'), longPassword(65, 'p');
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    process->signIn(longName, longPassword, true);
    settle(*process);
    const auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::string sent = requests[1].body;
    // The request carries the first 60 characters of each text, the same as what is stored.
    EXPECT_NE(sent.find("\"username\":\"" + longName.substr(0, kMaxCredentialLength) + "\""), std::string::npos);
    EXPECT_NE(sent.find("\"password\":\"" + longPassword.substr(0, kMaxCredentialLength) + "\""), std::string::npos);
    const Credentials stored = readStoredCredentials(*m_settings);
    EXPECT_EQ(stored.username, longName.substr(0, kMaxCredentialLength));
    EXPECT_EQ(stored.password, longPassword.substr(0, kMaxCredentialLength));
}

TEST_F(GravikProcessTest, SignInStoresOrForgetsAndRequests)
{
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    process->signIn("bob", "pw", true);
    settle(*process);
    // A sign-in closes the account panel once.
    EXPECT_EQ(m_screens.panelCloses, 1);
    auto stored = readStoredCredentials(*m_settings);
    EXPECT_EQ(stored.username, "bob");
    EXPECT_EQ(stored.password, "pw");
    auto requests = m_server->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find(R"("username":"bob","password":"pw")"), std::string::npos);
    EXPECT_EQ(m_screens.accountTexts.back(), "bob");

    process->signIn("bob", "pw", false);
    // Signing in without remembering removes what was stored at once, without waiting for the
    // worker.
    EXPECT_TRUE(readStoredCredentials(*m_settings).username.empty());
    // A new process reads what was stored.
    storeCredentials(*m_settings, "carol", "pass");
    process.reset();
    // A new process reads the stored values when it is built, so the test stores them before
    // making it.
    auto second = makeProcess();
    EXPECT_EQ(second->credentials().username, "carol");
    EXPECT_EQ(second->credentials().password, "pass");
}

// A sign-in that cannot be remembered (the settings file cannot be read, so
// it is not replaced) is said on the status line with the reason; the
// sign-in itself still counts for this session.
TEST_F(GravikProcessTest, SignInThatCannotBeStoredSaysSoOnTheStatusLine)
{
    auto process = makeProcess();
    // A directory where the settings file should be makes reading it fail, so the store is never
    // replaced.
    fs::create_directories(m_folder / "registry.reg"); // not a file: unreadable
    for (const bool remember : {true, false}) {
        m_screens.statusTexts.clear();
        process->signIn("bob", "pw", remember);
        const std::string expected =
            remember ? settings_messages::kSignInNotRemembered : settings_messages::kSignInNotForgotten;
        ASSERT_FALSE(m_screens.statusTexts.empty());
        EXPECT_EQ(m_screens.statusTexts.front().rfind(expected, 0), 0u) << m_screens.statusTexts.front();
        // The status line carries the system's error text; "Is a directory" is the usual wording
        // for EISDIR.
        EXPECT_NE(m_screens.statusTexts.front().find("Is a directory"), std::string::npos);
    }
    EXPECT_EQ(process->credentials().username, "bob");
}

// --- stored credentials ---

TEST_F(GravikProcessTest, StoredCredentialsRules)
{
    storeCredentials(*m_settings, "user@example.com", "p\"w");
    auto raw = m_settings->getBinary(kProgramKey, "bUSER");
    ASSERT_TRUE(raw);
    // 16 characters plus the terminating zero give 17 bytes.
    EXPECT_EQ(raw->size(), 17u);                                       // text and its zero byte
    // This only checks that the stored bytes do not begin with the plain name.
    EXPECT_NE(std::string(raw->begin(), raw->end()).find("user"), 0u); // not stored in clear
    auto c = readStoredCredentials(*m_settings);
    EXPECT_EQ(c.username, "user@example.com");
    EXPECT_EQ(c.password, "p\"w");

    // Only the user name stored: both empty.
    m_settings->remove(kProgramKey, "bPASS");
    c = readStoredCredentials(*m_settings);
    EXPECT_TRUE(c.username.empty());
    EXPECT_TRUE(c.password.empty());

    // A value longer than 61 bytes does not fit: both empty.
    storeCredentials(*m_settings, "u", "p");
    // 62 bytes is one more than the 61 that fit 60 characters plus the zero.
    m_settings->setBinary(kProgramKey, "bUSER", scrambleCredential(Bytes(62, 'a')));
    c = readStoredCredentials(*m_settings);
    EXPECT_TRUE(c.username.empty());
    EXPECT_TRUE(c.password.empty());

    // A text value of the right name is not a binary value.
    storeCredentials(*m_settings, "u", "p");
    // The name matches but the type is text rather than binary, so both come back empty.
    m_settings->setString(kProgramKey, "bPASS", "p");
    EXPECT_TRUE(readStoredCredentials(*m_settings).username.empty());
}

TEST(StoredCredentials, ScrambleTableIsFixed)
{
    // Values stored by earlier builds must read back: pin the first bytes.
    EXPECT_EQ(scrambleCredential(Bytes{0, 0, 0, 0}), (Bytes{0x54, 0xD4, 0xF1, 0xA5}));
    const Bytes text{'h', 'i', 0};
    // Scrambling twice gives back the input, so the same call both stores and reads.
    EXPECT_EQ(scrambleCredential(scrambleCredential(text)), text);
}

// --- firmware handoff ---

class FirmwareHandoffTest : public GravikProcessTest {
protected:
    // A stand-in updater that records its arguments and exits with `code`;
    // with `waitForRelease` it first waits until the test creates release().
    void installUpdater(int code, bool waitForRelease = false)
    {
        const fs::path script = m_folder / "updater.sh";
        // The script writes its arguments to args.txt one per line and copies the file named by
        // -path (with the -path:" prefix and the closing quote stripped) to seen.sfu. With
        // waitForRelease it then waits up to 600 × 0.05 s = 30 s for release() and touches
        // "ended". It exits with code.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$@\" > '" << (m_folder / "args.txt").string() << "'\n"
                              << "cp \"$(echo \"$1\" | sed 's/^-path:\"//; s/\"$//')\" '"
                              << (m_folder / "seen.sfu").string() << "'\n"
                              << (waitForRelease ? "i=0; while [ ! -e '" + release().string() +
                                                       "' ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                                                       "touch '" +
                                                       (m_folder / "ended").string() + "'\n"
                                                 : std::string())
                              << "exit " << code << "\n";
        // The script must be executable for the process to run it.
        fs::permissions(script, fs::perms::owner_all);
        m_settings->setString(kUpdaterKey, "path", script.string());
    }
    std::string args()
    {
        std::ifstream in(m_folder / "args.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::shared_ptr<CQuorvaneFirmwareUpdate> firmware()
    {
        auto f = std::make_shared<CQuorvaneFirmwareUpdate>();
        f->bytes = {'K', 'E', 'L', 'B', 'I', 'X', 'F', 'W', 1, 2, 3};
        return f;
    }
    fs::path tempFile() { return m_folder / kFirmwareFileName; }
    fs::path release() { return m_folder / "release"; }
};

TEST_F(FirmwareHandoffTest, NormalModeDeviceIsSwitchedAndUpdaterSucceeds)
{
    installUpdater(0);
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    auto fw = firmware();
    EXPECT_TRUE(apply(*process, fw));
    // The identity the pedal has in update mode, where the updater looks for it.
    EXPECT_EQ(args(), "-path:\"" + tempFile().string() + "\"\n-id:vid_2368&pid_8002\n");
    std::ifstream seen(m_folder / "seen.sfu", std::ios::binary);
    // The copy the updater made equals the record's bytes, so the file was complete when it
    // started.
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(seen), {}), fw->bytes);
    // The temporary file is removed once the updater has ended.
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_TRUE(m_screens.errors.empty());
    // The pedal went to update mode.
    EXPECT_EQ(m_pedal->inspect([](sim::PedalDevice& d) { return d.productId(); }), sim::kPedalUpdateProduct);
}

TEST_F(FirmwareHandoffTest, UpdateModeDeviceIsNotSwitchedAgain)
{
    installUpdater(0);
    sim::PedalOptions options;
    options.updateMode = true;
    makePedal(options);
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    auto fw = firmware();
    EXPECT_TRUE(apply(*process, fw));
    // The identity is the same whether or not the pedal had to be switched first.
    EXPECT_NE(args().find("-id:vid_2368&pid_8002\n"), std::string::npos);
    // No switch command was sent: the pedal was only read again afterwards.
    EXPECT_EQ(m_pedal->inspect([](sim::PedalDevice& d) { return d.productId(); }), sim::kPedalUpdateProduct);
}

TEST_F(FirmwareHandoffTest, FailuresShowTheirMessageAndLeaveNoFile)
{
    const std::string failed = firmware_messages::kUpdaterFailed;
    struct Case {
        const char* label;
        int updaterExit; // -1: no updater path stored; -2: path to a missing program
    };
    for (const Case c : {Case{"exit 1", 1}, Case{"no path", -1}, Case{"missing program", -2}}) {
        m_screens.errors.clear();
        // Each case starts with no stored path, then sets the one it needs.
        m_settings->remove(kUpdaterKey, "path");
        if (c.updaterExit >= 0)
            installUpdater(c.updaterExit);
        if (c.updaterExit == -2)
            m_settings->setString(kUpdaterKey, "path", (m_folder / "nothing-here").string());
        makePedal();
        auto process = makeProcess();
        changeDevice(*process);
        settle(*process);
        auto fw = firmware();
        EXPECT_FALSE(apply(*process, fw)) << c.label;
        EXPECT_EQ(m_screens.errors, (std::vector<std::string>{failed})) << c.label;
        EXPECT_FALSE(fs::exists(tempFile())) << c.label;
        // Without a program to hand it to, the pedal stays as it was.
        const bool missing = c.updaterExit < 0;
        EXPECT_EQ(m_pedal->inspect([](sim::PedalDevice& d) { return d.productId(); }),
                  missing ? sim::kPedalNormalProduct : sim::kPedalUpdateProduct)
            << c.label;
        EXPECT_EQ(!m_screens.statusTexts.empty() && m_screens.statusTexts.back() == firmware_messages::kUpdaterMissing,
                  missing)
            << c.label;
    }
}

TEST_F(FirmwareHandoffTest, FallbackUpdaterRunsThroughTheGivenRunnerWhenNoPathIsStored)
{
    installUpdater(0);
    const std::string script = *m_settings->getString(kUpdaterKey, "path");
    m_settings->remove(kUpdaterKey, "path");
    makePedal();
    GravikOptions o = options(m_server->port());
    std::vector<std::string> ran;
    o.updater.fallback = script;
    // The runner records each program it is asked to run and then runs it for real, so the
    // arguments still reach args.txt.
    o.updater.run = [&](const std::string& exe, const std::vector<std::string>& arguments) {
        ran.push_back(exe);
        return platform::runProcess(exe, arguments);
    };
    GravikProcess process(m_bus, *m_settings, m_screens, o);
    changeDevice(process);
    settle(process);
    auto fw = firmware();
    EXPECT_TRUE(apply(process, fw));
    EXPECT_EQ(ran, (std::vector<std::string>{script}));
    EXPECT_NE(args().find("-id:vid_2368&pid_8002\n"), std::string::npos);

    // A stored path wins over the fallback.
    const fs::path other = m_folder / "other.sh";
    std::ofstream(other) << "#!/bin/sh\nexit 0\n";
    fs::permissions(other, fs::perms::owner_all);
    m_settings->setString(kUpdaterKey, "path", other.string());
    // findUpdater prefers the path stored in the settings over the fallback in the options.
    EXPECT_EQ(findUpdater(*m_settings, o.updater), other.string());
}

TEST_F(FirmwareHandoffTest, UnwritableFolderShowsTheWriteError)
{
    installUpdater(0);
    makePedal();
    GravikOptions o = options(m_server->port());
    // The data folder does not exist, so the firmware file cannot be written. The process is never
    // told of a device, and the failure the test expects is the write error.
    o.dataFolder = (m_folder / "no" / "such" / "folder").string();
    GravikProcess process(m_bus, *m_settings, m_screens, o);
    auto fw = firmware();
    EXPECT_FALSE(apply(process, fw));
    EXPECT_EQ(m_screens.errors, (std::vector<std::string>{firmware_messages::kWriteFailed}));
    EXPECT_FALSE(fs::exists(m_folder / "args.txt"));
}

TEST_F(FirmwareHandoffTest, FailedWriteLeavesThePedalAloneAndStartsNoUpdater)
{
    // The temporary file opens but its data cannot be stored (a full disk):
    // the pedal must stay in normal mode and no updater may see a partial file.
    installUpdater(0);
    makePedal();
    const fs::path folder = m_folder / "full-disk";
    fs::create_directories(folder);
    // /dev/full accepts the open but fails every write, as a full disk would.
    fs::create_symlink("/dev/full", folder / kFirmwareFileName);
    GravikOptions o = options(m_server->port());
    o.dataFolder = folder.string();
    GravikProcess process(m_bus, *m_settings, m_screens, o);
    changeDevice(process);
    settle(process);
    auto fw = firmware();
    EXPECT_FALSE(apply(process, fw));
    EXPECT_EQ(m_screens.errors, (std::vector<std::string>{firmware_messages::kWriteFailed}));
    EXPECT_FALSE(fs::exists(m_folder / "args.txt")) << "no updater started";
    // The pedal stays in normal mode, so the file is written before the pedal is switched.
    EXPECT_EQ(m_pedal->inspect([](sim::PedalDevice& d) { return d.productId(); }), sim::kPedalNormalProduct);
}

TEST_F(FirmwareHandoffTest, NoDeviceMeansUpdateModeFails)
{
    installUpdater(0);
    makePedal();
    auto process = makeProcess();
    changeDevice(*process);
    settle(*process);
    // Gone before the window heard of it: the switch finds no pedal.
    plug(false);
    auto fw = firmware();
    EXPECT_FALSE(apply(*process, fw));
    EXPECT_EQ(m_screens.errors, (std::vector<std::string>{firmware_messages::kUpdateModeFailed}));
    // A failed switch leaves no firmware file behind and starts no updater.
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_FALSE(fs::exists(m_folder / "args.txt"));
}

// --- the handoff beside a window ---

class WindowFirmwareHandoffTest : public FirmwareHandoffTest {
protected:
    std::unique_ptr<GravikProcess> makeWindowProcess()
    {
        makePedal();
        GravikOptions o = options(m_server->port());
        // With waitForUpdater false, applying returns once the updater has started, and later
        // polls take up its end.
        o.waitForUpdater = false;
        auto process = std::make_unique<GravikProcess>(m_bus, *m_settings, m_screens, o);
        changeDevice(*process);
        settle(*process);
        return process;
    }
    // Polls as the window's timer does until the updater's end is taken up.
    bool pollUntilUpdaterEnded(GravikProcess& process)
    {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        // Polls every 10 ms for up to 20 s until the process no longer reports the updater as
        // running.
        while (process.updaterRunning() && std::chrono::steady_clock::now() < limit) {
            std::this_thread::sleep_for(10ms); // the window's poll period, shortened
            process.poll();
        }
        // The pedal is read afresh once the updater has ended.
        return !process.updaterRunning() && process.finishPedalWork(20s);
    }
    bool shown(const std::string& status)
    {
        const auto& all = m_screens.statusTexts;
        return std::find(all.begin(), all.end(), status) != all.end();
    }
    // Waits until a file appears (the stand-in updater's marks).
    bool waitForFile(const fs::path& file)
    {
        const auto limit = std::chrono::steady_clock::now() + 20s;
        while (!fs::exists(file) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(10ms);
        return fs::exists(file);
    }
    uint32_t framesSeenByPedal()
    {
        // The count of frames the pedal received shows whether anything talked to it while the
        // updater owned it.
        return m_pedal->inspect([](sim::PedalDevice& d) { return d.stats().framesReceived; });
    }
};

TEST_F(WindowFirmwareHandoffTest, UpdaterRunsBesideTheWindowAndIsFinishedByThePoll)
{
    for (int exitCode : {0, 1}) {
        // The screens, the marks and the release file are reset so the second exit code starts
        // clean.
        m_screens = RecordingScreens{};
        fs::remove(release());
        fs::remove(m_folder / "args.txt");
        fs::remove(m_folder / "ended");
        installUpdater(exitCode, true);
        auto process = makeWindowProcess();
        auto fw = firmware();
        // Here success means the updater started, not that it finished.
        ASSERT_TRUE(apply(*process, fw)) << "the updater started";
        EXPECT_TRUE(process->updaterRunning());
        EXPECT_EQ(m_screens.statusTexts.back(), firmware_messages::kUpdaterRunning);
        EXPECT_TRUE(fs::exists(tempFile())) << "the file stays while the updater runs";
        EXPECT_EQ(m_pedal->inspect([](sim::PedalDevice& d) { return d.productId(); }), sim::kPedalUpdateProduct);

        // The pedal is the updater's: device changes and polls leave it alone.
        const uint32_t frames = framesSeenByPedal();
        plug(false);
        changeDevice(*process);
        plug(true);
        changeDevice(*process);
        process->poll();
        EXPECT_EQ(framesSeenByPedal(), frames);
        EXPECT_TRUE(process->updaterRunning());
        // A second apply is refused while the first updater is still running.
        EXPECT_FALSE(apply(*process, fw)) << "nothing is applied while the updater runs";

        // The label is cleared so that a new label shows the pedal was read again after the
        // updater ended.
        m_screens.firmwareLabel.clear();
        std::ofstream(release()).put('\n');
        ASSERT_TRUE(pollUntilUpdaterEnded(*process)) << "exit " << exitCode;
        EXPECT_NE(args().find("-id:vid_2368&pid_8002\n"), std::string::npos);
        EXPECT_FALSE(fs::exists(tempFile()));
        if (exitCode == 0) {
            EXPECT_TRUE(shown(firmware_messages::kUpdateSucceeded));
            EXPECT_TRUE(m_screens.errors.empty());
        } else {
            EXPECT_TRUE(shown(firmware_messages::kUpdateFailed));
            // An updater that exits with 1 shows both the failed status and the updater error.
            EXPECT_EQ(m_screens.errors, (std::vector<std::string>{firmware_messages::kUpdaterFailed}));
        }
        // The pedal is read afresh afterwards.
        EXPECT_FALSE(m_screens.firmwareLabel.empty()) << "exit " << exitCode;
        EXPECT_TRUE(process->deviceConnected());
    }
}

TEST_F(WindowFirmwareHandoffTest, UpdaterThatCannotStartEndsAtOnce)
{
    m_settings->setString(kUpdaterKey, "path", (m_folder / "nothing-here").string());
    auto process = makeWindowProcess();
    auto fw = firmware();
    // A program that cannot be started ends the handoff at once: no running state, the updater
    // error, and no file left behind.
    EXPECT_FALSE(apply(*process, fw));
    EXPECT_FALSE(process->updaterRunning());
    EXPECT_EQ(m_screens.errors, (std::vector<std::string>{firmware_messages::kUpdaterFailed}));
    EXPECT_FALSE(fs::exists(tempFile()));
}

TEST_F(WindowFirmwareHandoffTest, ClosingTheWindowLeavesTheUpdaterRunning)
{
    installUpdater(0, true);
    auto process = makeWindowProcess();
    auto fw = firmware();
    ASSERT_TRUE(apply(*process, fw));
    ASSERT_TRUE(waitForFile(m_folder / "args.txt"));
    // Destroying the process does not wait for the updater or remove the file it is reading.
    process.reset(); // returns without waiting for the updater
    EXPECT_TRUE(fs::exists(tempFile())) << "the updater still needs its file";
    EXPECT_FALSE(fs::exists(m_folder / "ended"));
    std::ofstream(release()).put('\n');
    // Once released, the updater the process left behind runs to its end and writes its "ended"
    // mark.
    EXPECT_TRUE(waitForFile(m_folder / "ended"));
}

} // namespace
