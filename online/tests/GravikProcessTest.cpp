#include "online/FirmwareHandoff.h"
#include "online/GravikProcess.h"
#include "online/tests/RecordingScreens.h"
#include "online/StoredCredentials.h"
#include "online/tests/TestHttpServer.h"
#include "platform/settings/SettingsStore.h"
#include "sim/pedal/InProcessPedalBus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Answer = TestHttpServer::Answer;

std::string hexOf(const std::vector<uint8_t>& b) { return hexEncode(b); }

// A configuration whose header names its own length, so it reads back whole.
Bytes configuration(size_t length, uint8_t seed) {
    Bytes c(length);
    for (size_t i = 0; i < length; ++i) c[i] = static_cast<uint8_t>(seed + i);
    c[12] = static_cast<uint8_t>(length & 0xFF);
    c[13] = static_cast<uint8_t>(length >> 8);
    return c;
}

class GravikProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Unique per run, so concurrent test runs never share a folder.
        folder_ = fs::path(testing::TempDir()) /
                  ("qz-gravik-" + std::to_string(std::random_device{}()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        settings_ = std::make_unique<platform::SettingsStore>((folder_ / "registry.reg").string());
        server_ = std::make_unique<TestHttpServer>([this](const TestHttpServer::Request&) { return answer_; });
    }
    void TearDown() override { fs::remove_all(folder_); }

    void makePedal(sim::PedalOptions options = {}) {
        pedal_ = std::make_shared<sim::SharedPedal>(std::move(options));
        bus_ = std::make_shared<sim::InProcessPedalBus>(pedal_);
    }

    GravikOptions options(uint16_t port) {
        GravikOptions o;
        o.server = ServiceAddress{"127.0.0.1", port};
        o.retryInterval = 300ms;
        o.exchangeTimeout = 2000ms;
        o.stopWait = 5000ms;
        o.dataFolder = folder_.string();
        return o;
    }

    std::unique_ptr<GravikProcess> makeProcess(std::optional<uint16_t> port = std::nullopt) {
        if (!bus_) makePedal();
        return std::make_unique<GravikProcess>(bus_, *settings_, screens_, options(port.value_or(server_->port())));
    }

    // Polls as the window thread does until the worker is idle.
    void settle(GravikProcess& process) {
        ASSERT_TRUE(process.waitUntilWorkerIdle(10s));
        process.poll();
    }

    void plug(bool in) {
        bool ok = false;
        pedal_->control(in ? "plug" : "unplug", ok);
        ASSERT_TRUE(ok);
    }

    Bytes area(int index) {
        return pedal_->inspect([&](sim::PedalDevice& d) {
            const auto& a = d.area(index);
            return Bytes(a.begin(), a.end());
        });
    }

    fs::path folder_;
    std::unique_ptr<platform::SettingsStore> settings_;
    // Declared before the server, which reads it until it is stopped.
    Answer answer_{200, R"({"status":{"message":""}})"};
    std::unique_ptr<TestHttpServer> server_;
    std::shared_ptr<sim::SharedPedal> pedal_;
    std::shared_ptr<sim::InProcessPedalBus> bus_;
    RecordingScreens screens_;
};

TEST_F(GravikProcessTest, ArrivingDeviceSendsItsValuesAndShowsTheReply) {
    sim::PedalOptions pedal;
    const Bytes config = configuration(40, 0x10);
    std::copy(config.begin(), config.end(), pedal.areas[0].begin());
    makePedal(pedal);
    answer_.body = R"({"status":{"message":"Hello pedal"},"helpLinks":[{"label":"Manual","url":"u"}],
                       "updates":[{"type":"tempo map","fileData":"0102"}]})";
    auto process = makeProcess();
    process->setCredentials("ann", "secret");
    process->handleDeviceChange();
    EXPECT_TRUE(process->deviceConnected());
    EXPECT_EQ(screens_.firmwareLabel, "Firmware Version: 2.1.05");
    settle(*process);

    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/myquorvane/request.cfm");
    const std::string expected = "{\"config\":\"" + hexOf(config) +
                                 R"(","userSettings":"","clientID":7406,"clientVersion":"01000003","version":"020105",)"
                                 R"("modelID":0003,"username":"ann","password":"secret","UDID":"515A00174299102030405060"})";
    EXPECT_EQ(requests[0].body, expected);
    EXPECT_EQ(screens_.statusTexts, (std::vector<std::string>{"Hello pedal"}));
    EXPECT_EQ(screens_.accountTexts, (std::vector<std::string>{"ann"}));
    EXPECT_EQ(process->updates().size(), 1u);
    EXPECT_EQ(process->helpLinks().size(), 1u);
    EXPECT_EQ(screens_.shownLinks, 1u);
    EXPECT_TRUE(process->online());
}

TEST_F(GravikProcessTest, EmptyStatusMessageShowsConnected) {
    auto process = makeProcess();
    process->handleDeviceChange();
    settle(*process);
    ASSERT_FALSE(screens_.statusTexts.empty());
    EXPECT_EQ(screens_.statusTexts.back(), "Connected to network");
}

TEST_F(GravikProcessTest, QueuedCommandIsNotRepeatedWhileQueuedOrRunning) {
    answer_.delayMs = 400;
    auto process = makeProcess();
    process->handleDeviceChange();  // queues one request
    std::this_thread::sleep_for(100ms);  // it is running now
    process->queueCommand(kRunUpdateRequest);
    process->requestIfConnected();
    EXPECT_EQ(process->queuedCommands(), 1u);
    process->queueCommand(kCallCloseURL);
    process->queueCommand(kCallCloseURL);
    EXPECT_EQ(process->queuedCommands(), 2u);
    settle(*process);
    EXPECT_EQ(server_->requests().size(), 1u);  // no close URL known yet: nothing sent for it
}

TEST_F(GravikProcessTest, ServerDownRetriesOnDefaultPathThenEveryInterval) {
    answer_ = Answer{401, "no"};
    auto process = makeProcess();
    process->handleDeviceChange();
    settle(*process);
    EXPECT_EQ(screens_.statusTexts,
              (std::vector<std::string>{"Unable to connect to server."}));  // "Connecting..." was overwritten before the poll
    EXPECT_FALSE(process->online());
    EXPECT_EQ(server_->requests().size(), 2u);  // the request and its retry on the default path

    const auto start = std::chrono::steady_clock::now();
    while (server_->requests().size() < 6 && std::chrono::steady_clock::now() - start < 5s) {
        process->poll();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(server_->requests().size(), 6u);
    // Not before the interval: three attempts took at least two intervals.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 500ms);

    // Without a device there are no more attempts.
    plug(false);
    process->handleDeviceChange();
    settle(*process);
    const size_t seen = server_->requests().size();
    for (int i = 0; i < 10; ++i) {
        process->poll();
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(server_->requests().size(), seen);
}

TEST_F(GravikProcessTest, StatusShowsConnectingWhileTheExchangeRuns) {
    answer_.delayMs = 1500;
    auto process = makeProcess();
    process->handleDeviceChange();
    for (int i = 0; i < 100 && screens_.statusTexts.empty(); ++i) {
        std::this_thread::sleep_for(10ms);
        process->poll();
    }
    ASSERT_EQ(screens_.statusTexts.size(), 1u);
    EXPECT_EQ(screens_.statusTexts[0], "Connecting to network...");
    settle(*process);
    EXPECT_EQ(screens_.statusTexts.back(), "Connected to network");
}

TEST_F(GravikProcessTest, UnplugCallsCloseUrlOnceWithTheLastDocumentAndEmptiesLists) {
    answer_.body = R"({"closeURL":"/bye.cfm","requestURL":"/next.cfm","helpLinks":[{"label":"a","url":"b"}],
                       "updates":[{"type":"notice","message":"hi"}]})";
    auto process = makeProcess();
    process->handleDeviceChange();
    settle(*process);
    ASSERT_EQ(process->updates().size(), 1u);
    ASSERT_EQ(process->helpLinks().size(), 1u);

    plug(false);
    process->handleDeviceChange();
    EXPECT_FALSE(process->deviceConnected());
    EXPECT_TRUE(process->updates().empty());
    EXPECT_TRUE(process->helpLinks().empty());
    EXPECT_EQ(screens_.shownUpdates, 0u);
    EXPECT_EQ(screens_.firmwareLabel, "Device not connected");
    settle(*process);
    process->handleDeviceChange();  // no change: nothing more
    settle(*process);

    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].path, "/bye.cfm");
    EXPECT_EQ(requests[1].body, requests[0].body);
}

TEST_F(GravikProcessTest, MandatoryConfigurationIsWrittenAtTheNextPollAndNeverListed) {
    const Bytes config = configuration(100, 0x30);
    answer_.body = R"({"updates":[{"type":"config","mandatory":"1","fileData":")" + hexOf(config) +
                   R"("},{"type":"config","fileData":"00"},{"type":"firmware","mandatory":"0"}]})";
    auto process = makeProcess();
    process->handleDeviceChange();
    ASSERT_TRUE(process->waitUntilWorkerIdle(10s));
    EXPECT_EQ(area(0)[0], 0xFF);  // nothing written before the poll
    process->poll();

    const Bytes a0 = area(0);
    EXPECT_TRUE(std::equal(config.begin(), config.end(), a0.begin()));
    EXPECT_EQ(a0[100], 0xFF);
    // The optional config stays; the firmware without data is dropped.
    ASSERT_EQ(process->updates().size(), 1u);
    EXPECT_EQ(process->updates()[0]->kind(), UpdateKind::Config);
    EXPECT_FALSE(process->updates()[0]->mandatory);
    // The configuration block was read back and goes with the next request.
    EXPECT_EQ(process->configurationBlock(), config);
    process->requestIfConnected();
    settle(*process);
    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find("\"config\":\"" + hexOf(config) + "\""), std::string::npos);
}

TEST_F(GravikProcessTest, ApplyAllAndSingleEntries) {
    auto process = makeProcess();
    EXPECT_FALSE(process->applyUpdate(GravikProcess::kApplyAll));  // empty list
    EXPECT_FALSE(process->applyUpdate(0));

    answer_.body = R"({"updates":[{"type":"notice","message":"read me"},{"type":"tempo map","fileData":"42"},
                                  {"type":"tempo map","fileData":"4310E02E"}]})";
    process->handleDeviceChange();
    settle(*process);
    ASSERT_EQ(process->updates().size(), 3u);
    EXPECT_FALSE(process->applyUpdate(0));  // a notice does nothing
    EXPECT_FALSE(process->applyUpdate(3));
    EXPECT_EQ(area(4)[0], 0xFF);
    // All: every entry attempted; false because the notice says no.
    EXPECT_FALSE(process->applyUpdate(GravikProcess::kApplyAll));
    const Bytes a4 = area(4);
    EXPECT_EQ((Bytes{a4[0], a4[1], a4[2], a4[3], a4[4]}), (Bytes{0x43, 0x10, 0xE0, 0x2E, 0xFF}));
    EXPECT_TRUE(process->applyUpdate(1));
    EXPECT_EQ(area(4)[0], 0x42);
    EXPECT_EQ(area(4)[1], 0xFF);
}

TEST_F(GravikProcessTest, WritesNeedAConnectedDevice) {
    auto process = makeProcess();
    CQuorvaneTempoMapUpdate tempo;
    tempo.bytes = {1, 2, 3};
    EXPECT_FALSE(process->applyOneUpdate(tempo));  // never probed: not connected
    EXPECT_EQ(area(4)[0], 0xFF);
}

TEST_F(GravikProcessTest, ReplyTooLargeIsRefusedWithAStatus) {
    answer_.body = R"({"updates":[{"type":"notice","message":")" + std::string(5000, 'x') + R"("}]})";
    makePedal();
    GravikOptions o = options(server_->port());
    o.maxReplyBytes = 1000;
    GravikProcess process(bus_, *settings_, screens_, o);
    process.handleDeviceChange();
    settle(process);
    ASSERT_FALSE(screens_.statusTexts.empty());
    EXPECT_EQ(screens_.statusTexts.back(), online_status::kReplyTooLarge);
    EXPECT_TRUE(process.updates().empty());
    EXPECT_EQ(server_->requests().size(), 1u);  // not fetched again on the default path
}

TEST_F(GravikProcessTest, DestructionDuringAnExchangeDoesNotWaitForeverOrFreeTheWorkersData) {
    answer_.delayMs = 1500;
    makePedal();
    GravikOptions o = options(server_->port());
    o.stopWait = 100ms;
    auto process = std::make_unique<GravikProcess>(bus_, *settings_, screens_, o);
    process->handleDeviceChange();
    std::this_thread::sleep_for(200ms);  // the worker is inside the exchange
    const auto start = std::chrono::steady_clock::now();
    process.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms);
    // The detached worker finishes its exchange and its close call safely.
    std::this_thread::sleep_for(2000ms);
    EXPECT_GE(server_->requests().size(), 1u);
}

TEST_F(GravikProcessTest, SignInStoresOrForgetsAndRequests) {
    auto process = makeProcess();
    process->handleDeviceChange();
    settle(*process);
    process->signIn("bob", "pw", true);
    settle(*process);
    EXPECT_EQ(screens_.panelCloses, 1);
    auto stored = readStoredCredentials(*settings_);
    EXPECT_EQ(stored.username, "bob");
    EXPECT_EQ(stored.password, "pw");
    auto requests = server_->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[1].body.find(R"("username":"bob","password":"pw")"), std::string::npos);
    EXPECT_EQ(screens_.accountTexts.back(), "bob");

    process->signIn("bob", "pw", false);
    EXPECT_TRUE(readStoredCredentials(*settings_).username.empty());
    // A new process reads what was stored.
    storeCredentials(*settings_, "carol", "pass");
    process.reset();
    auto second = makeProcess();
    EXPECT_EQ(second->credentials().username, "carol");
    EXPECT_EQ(second->credentials().password, "pass");
}

// --- stored credentials ---

TEST_F(GravikProcessTest, StoredCredentialsRules) {
    storeCredentials(*settings_, "user@example.com", "p\"w");
    auto raw = settings_->getBinary(kProgramKey, "bUSER");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->size(), 17u);  // text and its zero byte
    EXPECT_NE(std::string(raw->begin(), raw->end()).find("user"), 0u);  // not stored in clear
    auto c = readStoredCredentials(*settings_);
    EXPECT_EQ(c.username, "user@example.com");
    EXPECT_EQ(c.password, "p\"w");

    // Only the user name stored: both empty.
    settings_->remove(kProgramKey, "bPASS");
    c = readStoredCredentials(*settings_);
    EXPECT_TRUE(c.username.empty());
    EXPECT_TRUE(c.password.empty());

    // A value longer than 61 bytes does not fit: both empty.
    storeCredentials(*settings_, "u", "p");
    settings_->setBinary(kProgramKey, "bUSER", scrambleCredential(Bytes(62, 'a')));
    c = readStoredCredentials(*settings_);
    EXPECT_TRUE(c.username.empty());
    EXPECT_TRUE(c.password.empty());

    // A text value of the right name is not a binary value.
    storeCredentials(*settings_, "u", "p");
    settings_->setString(kProgramKey, "bPASS", "p");
    EXPECT_TRUE(readStoredCredentials(*settings_).username.empty());
}

TEST(StoredCredentials, ScrambleTableIsFixed) {
    // Values stored by earlier builds must read back: pin the first bytes.
    EXPECT_EQ(scrambleCredential(Bytes{0, 0, 0, 0}), (Bytes{0x54, 0xD4, 0xF1, 0xA5}));
    const Bytes text{'h', 'i', 0};
    EXPECT_EQ(scrambleCredential(scrambleCredential(text)), text);
}

// --- firmware handoff ---

class FirmwareHandoffTest : public GravikProcessTest {
protected:
    // A stand-in updater that records its arguments and exits with `code`.
    void installUpdater(int code) {
        const fs::path script = folder_ / "updater.sh";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "printf '%s\\n' \"$@\" > '" << (folder_ / "args.txt").string() << "'\n"
                              << "cp \"$(echo \"$1\" | sed 's/^-path:\"//; s/\"$//')\" '" << (folder_ / "seen.sfu").string()
                              << "'\nexit " << code << "\n";
        fs::permissions(script, fs::perms::owner_all);
        settings_->setString(kUpdaterKey, "path", script.string());
    }
    std::string args() {
        std::ifstream in(folder_ / "args.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    CQuorvaneFirmwareUpdate firmware() {
        CQuorvaneFirmwareUpdate f;
        f.bytes = {'K', 'E', 'L', 'B', 'I', 'X', 'F', 'W', 1, 2, 3};
        return f;
    }
    fs::path tempFile() { return folder_ / kFirmwareFileName; }
};

TEST_F(FirmwareHandoffTest, NormalModeDeviceIsSwitchedAndUpdaterSucceeds) {
    installUpdater(0);
    auto process = makeProcess();
    process->handleDeviceChange();
    settle(*process);
    auto fw = firmware();
    EXPECT_TRUE(process->applyOneUpdate(fw));
    EXPECT_EQ(args(), "-path:\"" + tempFile().string() + "\"\n-id:vid_2368&pid_8003\n");
    std::ifstream seen(folder_ / "seen.sfu", std::ios::binary);
    EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(seen), {}), fw.bytes);
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_TRUE(screens_.errors.empty());
    // The pedal went to update mode.
    EXPECT_EQ(pedal_->inspect([](sim::PedalDevice& d) { return d.productId(); }), sim::kPedalUpdateProduct);
}

TEST_F(FirmwareHandoffTest, UpdateModeDeviceIsNotSwitchedAgain) {
    installUpdater(0);
    sim::PedalOptions options;
    options.updateMode = true;
    makePedal(options);
    auto process = makeProcess();
    process->handleDeviceChange();
    settle(*process);
    ASSERT_EQ(process->deviceLink().productId(), 0x8002);
    auto fw = firmware();
    EXPECT_TRUE(process->applyOneUpdate(fw));
    EXPECT_NE(args().find("-id:vid_2368&pid_8002\n"), std::string::npos);
    EXPECT_FALSE(process->deviceLink().isOpen());
}

TEST_F(FirmwareHandoffTest, FailuresShowTheirMessageAndLeaveNoFile) {
    const std::string failed = firmware_messages::kUpdaterFailed;
    struct Case {
        const char* label;
        int updaterExit;  // -1: no updater path stored; -2: path to a missing program
    };
    for (const Case c : {Case{"exit 1", 1}, Case{"no path", -1}, Case{"missing program", -2}}) {
        screens_.errors.clear();
        settings_->remove(kUpdaterKey, "path");
        if (c.updaterExit >= 0) installUpdater(c.updaterExit);
        if (c.updaterExit == -2) settings_->setString(kUpdaterKey, "path", (folder_ / "nothing-here").string());
        makePedal();
        auto process = makeProcess();
        process->handleDeviceChange();
        settle(*process);
        auto fw = firmware();
        EXPECT_FALSE(process->applyOneUpdate(fw)) << c.label;
        EXPECT_EQ(screens_.errors, (std::vector<std::string>{failed})) << c.label;
        EXPECT_FALSE(fs::exists(tempFile())) << c.label;
    }
}

TEST_F(FirmwareHandoffTest, UnwritableFolderShowsTheWriteError) {
    installUpdater(0);
    makePedal();
    GravikOptions o = options(server_->port());
    o.dataFolder = (folder_ / "no" / "such" / "folder").string();
    GravikProcess process(bus_, *settings_, screens_, o);
    auto fw = firmware();
    EXPECT_FALSE(process.applyOneUpdate(fw));
    EXPECT_EQ(screens_.errors, (std::vector<std::string>{firmware_messages::kWriteFailed}));
    EXPECT_FALSE(fs::exists(folder_ / "args.txt"));
}

TEST_F(FirmwareHandoffTest, NoDeviceMeansUpdateModeFails) {
    installUpdater(0);
    makePedal();
    plug(false);
    auto process = makeProcess();
    process->deviceLink().setProductId(0x0003);
    auto fw = firmware();
    EXPECT_FALSE(process->applyOneUpdate(fw));
    EXPECT_EQ(screens_.errors, (std::vector<std::string>{firmware_messages::kUpdateModeFailed}));
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_FALSE(fs::exists(folder_ / "args.txt"));
}

}  // namespace
