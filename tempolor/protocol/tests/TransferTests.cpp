// Whole transfers between the host's protocol objects and the simulator's
// device side, in process (no MIDI system needed).
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/tests/ProtocolHarness.h"
#include "tempolor/protocol/tests/TestFiles.h"
#include "tempolor/tempomap/TempoMapImage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <condition_variable>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;

using Bytes = std::vector<uint8_t>;

namespace {

// An image of n items spread over the rows.
TempoMapImage* imageOf(size_t items)
{
    std::array<TempoSlot, 9> rows;
    for (size_t i = 0; i < items; ++i) {
        auto list = rows[i % 9].items();
        list.push_back(TempoMapItem::make(static_cast<unsigned>(1 + i % 15), static_cast<unsigned>(i % 6),
                                          static_cast<unsigned>(i % 256), static_cast<uint16_t>(3000 + i)));
        rows[i % 9].setItems(list);
    }
    for (int i = 0; i < 9; ++i)
        rows[i].setNameText(QStringLiteral("slot %1").arg(i));
    std::array<const TempoSlotModel*, 9> p{};
    for (int i = 0; i < 9; ++i)
        p[i] = &rows[i];
    auto* image = new TempoMapImage;
    image->encode(p);
    image->writeToTemporaryFile();
    return image;
}

Bytes bytesOf(const TempoMapImage& image)
{
    const QByteArray b = image.bytes();
    return Bytes(b.begin(), b.end());
}

metronome::Options withFaults(std::initializer_list<const char*> faults, bool boot = false)
{
    metronome::Options o;
    o.boot = boot;
    for (const char* f : faults) {
        metronome::Fault fault{metronome::Fault::Silent};
        EXPECT_TRUE(metronome::parseFault(f, fault));
        o.faults.push_back(fault);
    }
    return o;
}

} // namespace

TEST(PagedTransfer, HandshakeVersionsAndFetch)
{
    metronome::Options o;
    ASSERT_TRUE(metronome::parseVersion("1.02.07", o.firmware));
    ASSERT_TRUE(metronome::parseVersion("2.00.01", o.hardware));
    std::unique_ptr<TempoMapImage> stored(imageOf(300));
    o.tempoMaps = bytesOf(*stored);
    ProtocolRig rig(o);
    ASSERT_TRUE(rig.handshakeAndFetch());
    EXPECT_EQ(rig.firmware, QStringLiteral("1.02.07"));
    EXPECT_EQ(rig.hardware, QStringLiteral("2.00.01"));
    EXPECT_EQ(rig.bootMode, 0);
    EXPECT_EQ(rig.receivedImage, o.tempoMaps);
    EXPECT_EQ(rig.device->stats().pagesSent, 2);
}

TEST(PagedTransfer, BootModeAsksForNoTempoMaps)
{
    ProtocolRig rig(withFaults({}, true));
    ASSERT_TRUE(rig.handshake());
    EXPECT_EQ(rig.bootMode, 1);
    rig.loop->waitIdle();
    QCoreApplication::processEvents();
    EXPECT_FALSE(rig.tempoMapReceived);
    EXPECT_EQ(rig.device->stats().pagesSent, 0);
}

struct SyncCase {
    const char* name;
    size_t items;
    std::vector<const char*> faults;
    int pagesReceived; // by the device, resends included
    int refused;
};

TEST(PagedTransfer, SyncTable)
{
    const std::vector<SyncCase> cases = {
        {"full 4096-byte image, page 2 refused once", 1024, {"nack-page=2"}, 6, 1},
        {"page 1 refused twice", 300, {"nack-page=1", "nack-page=1"}, 4, 2},
        {"one small page", 3, {}, 1, 0},
        {"image of exactly 1024 bytes (last index names no page)", 200, {}, 1, 0},
        {"image of exactly 2048 bytes", 456, {}, 2, 0},
    };
    for (const auto& c : cases) {
        metronome::Options o;
        for (const char* f : c.faults) {
            metronome::Fault fault{metronome::Fault::Silent};
            metronome::parseFault(f, fault);
            o.faults.push_back(fault);
        }
        ProtocolRig r2(o);
        ASSERT_TRUE(r2.handshakeAndFetch()) << c.name;
        TempoMapImage* image = imageOf(c.items);
        const Bytes expected = bytesOf(*image);
        ASSERT_TRUE(r2.files->sendTempoMapImage(image)) << c.name;
        ASSERT_TRUE(waitFor([&] { return !r2.outcomes.empty(); })) << c.name;
        EXPECT_EQ(r2.outcomes[0], TransferOutManager::TransferSucceeded) << c.name;
        EXPECT_EQ(r2.messages.texts, QStringList{QStringLiteral("Tempo Map transfer successful")}) << c.name;
        EXPECT_EQ(r2.device->storedTempoMaps(), expected) << c.name;
        EXPECT_EQ(r2.device->stats().pagesReceived, c.pagesReceived) << c.name;
        EXPECT_EQ(r2.device->stats().pagesRefused, c.refused) << c.name;
        EXPECT_FALSE(r2.files->hasSource());
        EXPECT_FALSE(r2.out->isWaiting());
        ASSERT_FALSE(r2.progress.empty());
        EXPECT_EQ(r2.progress.back(), 100);
        // Resent pages count again (28 bytes a packet): the progress still
        // never goes back, and only the device's last answer makes it 100.
        for (size_t i = 0; i < r2.progress.size(); ++i) {
            EXPECT_LE(r2.progress[i], i + 1 < r2.progress.size() ? 99 : 100) << c.name;
            if (i > 0) {
                EXPECT_GE(r2.progress[i], r2.progress[i - 1]) << c.name;
            }
        }
    }
}

TEST(PagedTransfer, FirmwareSentAndAcknowledged)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.bin");
    const Bytes file = firmwareFile(4096);
    ASSERT_TRUE(writeFile(path, file));
    ProtocolRig rig(withFaults({}, true));
    ASSERT_TRUE(rig.handshake());
    bool complete = false, hasSource = false;
    QObject::connect(rig.out, &TransferOutManager::sigFirmwareUpdateComplete, [&](bool s) {
        complete = true;
        hasSource = s;
    });
    ASSERT_TRUE(rig.files->isFirmwareFile(path));
    rig.files->loadFirmware(path);
    ASSERT_TRUE(waitFor([&] { return !rig.outcomes.empty(); }));
    EXPECT_EQ(rig.outcomes[0], TransferOutManager::TransferSucceeded);
    EXPECT_EQ(rig.messages.texts, QStringList{QStringLiteral("TPL firmware update successful")});
    EXPECT_TRUE(complete);
    EXPECT_TRUE(hasSource); // the closed file stays for restartFirmware
    EXPECT_EQ(rig.device->firmware(), Bytes(file.begin() + 16, file.end()));
    EXPECT_EQ(rig.device->stats().pagesReceived, 4);
}

// "Update" after a successful update reads the file again: a file that is
// still firmware is checked and sent as it is now; one that no longer is
// sends nothing and says what it is.
TEST(PagedTransfer, RestartReadsAndChecksTheFileAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.bin");
    ASSERT_TRUE(writeFile(path, firmwareFile(2048, 1)));
    ProtocolRig rig(withFaults({}, true));
    ASSERT_TRUE(rig.handshake());
    ASSERT_EQ(rig.files->loadFirmware(path), FirmwareCheck::Valid);
    ASSERT_TRUE(waitFor([&] { return rig.outcomes.size() == 1; }));
    ASSERT_EQ(rig.outcomes[0], TransferOutManager::TransferSucceeded);

    Bytes damaged = firmwareFile(2048, 2);
    damaged[30] ^= 0x04;
    ASSERT_TRUE(writeFile(path, damaged));
    const int pages = rig.device->stats().pagesReceived;
    EXPECT_EQ(rig.files->restartFirmware(), FirmwareCheck::WrongCrc);
    EXPECT_FALSE(rig.out->isWaiting());
    rig.loop->waitIdle();
    EXPECT_EQ(rig.device->stats().pagesReceived, pages);
    EXPECT_TRUE(rig.files->hasSource()); // mended, it can be sent again

    const Bytes next = firmwareFile(3000, 3);
    ASSERT_TRUE(writeFile(path, next));
    EXPECT_EQ(rig.files->restartFirmware(), FirmwareCheck::Valid);
    ASSERT_TRUE(waitFor([&] { return rig.outcomes.size() == 2; }));
    EXPECT_EQ(rig.outcomes[1], TransferOutManager::TransferSucceeded);
    EXPECT_EQ(rig.device->firmware(), Bytes(next.begin() + 16, next.end()));

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    EXPECT_EQ(rig.files->restartFirmware(), FirmwareCheck::NotARegularFile); // at once, no writer awaited
    EXPECT_FALSE(rig.out->isWaiting());
}

TEST(PagedTransfer, FirmwareEndingInAPartialPageArrivesWhole)
{
    for (size_t imageBytes : {2148u, 1500u, 700u}) {
        QTemporaryDir dir;
        const QString path = dir.filePath("fw.bin");
        const Bytes file = firmwareFile(imageBytes);
        ASSERT_TRUE(writeFile(path, file));
        ProtocolRig rig(withFaults({}, true));
        ASSERT_TRUE(rig.handshake());
        rig.files->loadFirmware(path);
        ASSERT_TRUE(waitFor([&] { return !rig.outcomes.empty(); })) << imageBytes;
        EXPECT_EQ(rig.outcomes[0], TransferOutManager::TransferSucceeded) << imageBytes;
        EXPECT_EQ(rig.device->firmware(), Bytes(file.begin() + 16, file.end())) << imageBytes;
    }
}

TEST(PagedTransfer, RequestForAPagePastTheEndTimesOut)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.bin");
    ASSERT_TRUE(writeFile(path, firmwareFile(1024)));
    ProtocolRig rig(withFaults({"silent-page=0"}, true));
    ASSERT_TRUE(rig.handshake());
    rig.out->setPageTimeout(150);
    rig.files->loadFirmware(path); // one page; the silent device never answers it
    // A confused device asks for the page after the only one.
    auto* request = new TransferBuffer;
    request->append(protocol::CMD_REQUEST_NEXT_PAGE);
    rig.out->OnSigSysExCommandAck(request);
    ASSERT_TRUE(waitFor([&] { return !rig.outcomes.empty(); }));
    EXPECT_EQ(rig.outcomes[0], TransferOutManager::TransferTimedOut);
    EXPECT_EQ(rig.messages.texts, QStringList{QStringLiteral("TPL transfer timed out")});
    EXPECT_FALSE(rig.files->hasSource());
}

TEST(PagedTransfer, RejectedFirmwareShowsFailureWithoutProgress100)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("fw.bin");
    ASSERT_TRUE(writeFile(path, firmwareFile(1500)));
    ProtocolRig rig(withFaults({"reject-firmware"}, true));
    ASSERT_TRUE(rig.handshake());
    rig.files->loadFirmware(path);
    ASSERT_TRUE(waitFor([&] { return !rig.outcomes.empty(); }));
    EXPECT_EQ(rig.outcomes[0], TransferOutManager::TransferRejected);
    EXPECT_EQ(rig.messages.texts, QStringList{QStringLiteral("TPL firmware update failed")});
    QCoreApplication::processEvents();
    for (int p : rig.progress)
        EXPECT_LT(p, 100);
    EXPECT_FALSE(rig.files->hasSource());
}

TEST(PagedTransfer, SilentDeviceTimesOutAndALateAnswerSendsNothing)
{
    ProtocolRig rig(withFaults({"silent-page=1"}));
    ASSERT_TRUE(rig.handshakeAndFetch());
    EXPECT_EQ(rig.out->pageTimeout(), 2000); // the program's value
    rig.out->setPageTimeout(150);
    ASSERT_TRUE(rig.files->sendTempoMapImage(imageOf(600)));
    ASSERT_TRUE(waitFor([&] { return !rig.outcomes.empty(); }));
    EXPECT_EQ(rig.outcomes[0], TransferOutManager::TransferTimedOut);
    EXPECT_EQ(rig.messages.texts, QStringList{QStringLiteral("TPL transfer timed out")});
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.progress.back(), 100);
    EXPECT_FALSE(rig.files->hasSource());
    EXPECT_FALSE(rig.out->isWaiting());

    // A CMD_REQUEST_NEXT_PAGE after the time-out: FileManager finds no source.
    rig.loop->waitIdle();
    const size_t before = rig.loop->hostMessages().size();
    rig.loop->deviceSend({0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x02, 0, 0, 0, 0, 0xF7});
    rig.loop->waitIdle();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    rig.loop->waitIdle();
    EXPECT_EQ(rig.loop->hostMessages().size(), before);
    EXPECT_FALSE(rig.out->isWaiting());
    EXPECT_EQ(rig.outcomes.size(), 1u);
}

TEST(PagedTransfer, NotConnectedSendsNoPacketsAndTimesOut)
{
    ProtocolRig rig;
    rig.out->setPageTimeout(100);
    ASSERT_FALSE(rig.out->isConnected());
    ASSERT_TRUE(rig.files->sendTempoMapImage(imageOf(10)));
    ASSERT_TRUE(waitFor([&] { return !rig.outcomes.empty(); }));
    EXPECT_EQ(rig.outcomes[0], TransferOutManager::TransferTimedOut);
    rig.loop->waitIdle();
    for (const auto& m : rig.loop->hostMessages())
        EXPECT_NE(m[7], 0x19); // only the header went out
}

TEST(PagedTransfer, DamagedPacketFromTheDeviceIsRefused)
{
    metronome::Options o = withFaults({"damage-packet=3"});
    std::unique_ptr<TempoMapImage> stored(imageOf(100));
    o.tempoMaps = bytesOf(*stored);
    ProtocolRig rig(o);
    ASSERT_TRUE(rig.handshakeAndFetch());
    rig.loop->waitIdle();
    EXPECT_EQ(rig.device->stats().nacksReceived, 1);
    // Nothing of the damaged page reached the image: the device sent the
    // page again and the image arrived whole.
    EXPECT_EQ(rig.receivedImage, o.tempoMaps);
    EXPECT_EQ(rig.device->stats().pagesSent, 2);
    int nacks = 0;
    for (const auto& m : rig.loop->hostMessages())
        if (m[5] == 0x04) {
            ++nacks;
            EXPECT_EQ(m, (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x04, 0x00, 0x19, 0x00, 0x03, 0, 0, 0xF7}));
        }
    EXPECT_EQ(nacks, 1);
}

TEST(DataPackets, PageSlicingTable)
{
    struct Case {
        size_t page;
        size_t packets;
        uint32_t sent;
        size_t lastLength; // bytes of the last packet
    };
    const Case cases[] = {
        {1024, 37, 37 * 28, 12 + 4 * 5 + 1},
        {28, 1, 28, 12 + 7 * 5 + 1},
        {29, 2, 56, 12 + 2 + 1},
        {1, 1, 28, 12 + 2 + 1},
        {476, 17, 17 * 28, 12 + 7 * 5 + 1},
    };
    testApp();
    CaptureComms comms;
    TransferOutManager out;
    for (const auto& c : cases) {
        out.startTransfer(3000, 2);
        Bytes page(c.page, 0xA5);
        out.sendPage(page.data(), static_cast<unsigned short>(page.size())); // not connected: the thread sends nothing
        out.waitForPacketsSent();
        std::vector<Bytes> packets;
        unsigned char buf[48];
        while (int n = out.nextPacket(buf))
            packets.emplace_back(buf, buf + n);
        ASSERT_EQ(packets.size(), c.packets) << c.page;
        for (size_t i = 0; i + 1 < packets.size(); ++i) {
            EXPECT_EQ(packets[i].size(), 48u);
            EXPECT_EQ(packets[i][6], 35);
            EXPECT_EQ(protocol::get14(&packets[i][8]), i);
            EXPECT_EQ(packets[i][7], 0x19);
        }
        EXPECT_EQ(protocol::get14(&packets.back()[8]), 0x3FFFu);
        EXPECT_EQ(packets.back().size(), c.lastLength) << c.page;
        EXPECT_EQ(packets.back().back(), 0xF7);
        EXPECT_EQ(out.bytesSent(), c.sent);
    }
}

TEST(DataPackets, ProgressArithmetic)
{
    testApp();
    CaptureComms comms;
    TransferOutManager out;
    std::vector<int> values;
    QObject::connect(&out, &TransferOutManager::setProgressValue, [&](int v) { values.push_back(v); });
    std::vector<QString> started;
    QObject::connect(&out, &TransferOutManager::startProgress, [&](QString t) { started.push_back(t); });
    out.startTransfer(3000, 1);
    EXPECT_EQ(started, std::vector<QString>{QStringLiteral("Data transfer in progress")});
    Bytes page(1024, 1);
    out.sendPage(page.data(), 1024);
    out.waitForPacketsSent();
    unsigned char buf[48];
    for (int i = 0; i < 37; ++i)
        out.nextPacket(buf);
    out.sendPage(page.data(), 1024);
    out.waitForPacketsSent();
    for (int i = 0; i < 3; ++i)
        out.nextPacket(buf);
    out.updateProgress();              // 40 packets: 1120 / 3000 = 37.33
    QCoreApplication::processEvents(); // shown from the manager's own thread
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0], 37);
    EXPECT_EQ(out.tempoMapCapacity(), 4096u);

    // A value the transfer thread computed before the device's last answer
    // but that arrives after it must not take the finished progress back.
    for (int i = 0; i < 10; ++i)
        out.nextPacket(buf);
    out.updateProgress();  // queued, not yet shown
    out.showProgress(100); // the device's last answer
    QCoreApplication::processEvents();
    EXPECT_EQ(values, (std::vector<int>{37, 100}));
}

TEST(PagedTransfer, UnknownNegativeAnswerLeavesTheTimeOutRunning)
{
    // A negative answer that names no page (here: our own packet command)
    // must not leave the transfer, and its progress dialog, open for ever.
    ProtocolRig rig(withFaults({"silent-page=0"}));
    ASSERT_TRUE(rig.handshakeAndFetch());
    rig.out->setPageTimeout(150);
    ASSERT_TRUE(rig.files->sendTempoMapImage(imageOf(10)));
    rig.loop->deviceSend({0xF0, 0x00, 0x40, 0x70, 0x01, 0x04, 0x00, 0x19, 0, 0, 0, 0, 0xF7});
    ASSERT_TRUE(waitFor([&] { return !rig.outcomes.empty(); }));
    EXPECT_EQ(rig.outcomes[0], TransferOutManager::TransferTimedOut);
    EXPECT_EQ(rig.messages.texts, QStringList{QStringLiteral("TPL transfer timed out")});
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.progress.back(), 100);
}

namespace {
// A MIDI service whose data packets block in the send until released, as a
// MIDI system that stalls would.
struct StallingComms : MIDIComms {
    std::mutex lock;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> stalled{0};
    std::atomic<int> returned{0};
    // Set by the destructor, which may run on another thread.
    std::shared_ptr<std::atomic<bool>> destroyed = std::make_shared<std::atomic<bool>>(false);
    ~StallingComms() override { *destroyed = true; }
    void sendSysEx(const char* b, int n, bool) override
    {
        if (n < 13 || b[7] != 0x19)
            return; // commands and headers go through
        ++stalled;
        std::unique_lock<std::mutex> l(lock);
        released.wait_for(l, std::chrono::seconds(20), [this] { return release; });
        ++returned;
    }
    void letGo()
    {
        std::lock_guard<std::mutex> l(lock);
        release = true;
        released.notify_all();
    }
};
} // namespace

TEST(PagedTransfer, AStalledSendNeverBlocksTheWindowThread)
{
    testApp();
    StallingComms* comms = nullptr;
    RecordingMessages messages;
    ProtocolStack stack(&messages, [&] {
        auto c = std::make_unique<StallingComms>();
        comms = c.get();
        return c;
    });
    stack.openComms();
    // connected, so that the transfer thread sends
    auto* confirm = new TransferBuffer;
    confirm->append(protocol::CMD_CONFIRM_CONNECTED);
    stack.out().OnSigSysExCommandAck(confirm);
    ASSERT_TRUE(stack.out().isConnected());
    stack.out().setPageTimeout(100);
    ASSERT_TRUE(stack.files().sendTempoMapImage(imageOf(300)));
    ASSERT_TRUE(waitFor([&] { return comms->stalled > 0; }));

    QElapsedTimer t;
    t.start();
    std::vector<int> outcomes;
    QObject::connect(&stack.out(), &TransferOutManager::sigTransferFinished, [&](int o) { outcomes.push_back(o); });
    ASSERT_TRUE(waitFor([&] { return !outcomes.empty(); }));
    EXPECT_EQ(outcomes[0], TransferOutManager::TransferTimedOut);
    // Sync pressed again while the thread is stuck: the page is not sent and
    // the time-out ends that transfer too.
    ASSERT_TRUE(stack.files().sendTempoMapImage(imageOf(300)));
    ASSERT_TRUE(waitFor([&] { return outcomes.size() == 2; }, 6000));
    EXPECT_EQ(outcomes[1], TransferOutManager::TransferTimedOut);
    stack.closeComms(); // the device leaves: the service is kept for the stuck send
    EXPECT_EQ(stack.comms(), nullptr);
    EXPECT_LT(t.elapsed(), 9000); // bounded waits of 2 s each, never the 20 s stall
    comms->letGo();
}

TEST(PagedTransfer, AStuckSendDoesNotHoldUpClosingTheProgram)
{
    // The window closes while a MIDI system holds a data packet: the
    // protocol objects go after a bounded wait, and the send, once it
    // returns, touches none of them and frees the service it was using.
    testApp();
    StallingComms* comms = nullptr;
    auto stack = std::make_unique<ProtocolStack>(nullptr, [&] {
        auto c = std::make_unique<StallingComms>();
        comms = c.get();
        return c;
    });
    stack->openComms();
    auto* confirm = new TransferBuffer;
    confirm->append(protocol::CMD_CONFIRM_CONNECTED);
    stack->out().OnSigSysExCommandAck(confirm);
    ASSERT_TRUE(stack->files().sendTempoMapImage(imageOf(300)));
    ASSERT_TRUE(waitFor([&] { return comms->stalled > 0; }));
    const auto destroyed = comms->destroyed;

    stack.reset();
    // Had the stack waited for the send, the service would be gone by now.
    ASSERT_FALSE(*destroyed) << "closing waited for the stuck send to return";
    EXPECT_EQ(comms->returned, 0);
    comms->letGo();
    EXPECT_TRUE(waitFor([&] { return destroyed->load(); }, 5000)) << "the service is freed once its send returns";
}

TEST(PagedTransfer, AStuckSendKeepsOneServiceHoweverOftenItIsReplaced)
{
    // The device goes and comes back while a data packet is stuck in the
    // MIDI system: each replacement of the service returns at once, and only
    // the service of the stuck send is kept for it, not one more per
    // replacement.
    testApp();
    static std::atomic<int> alive{0};
    struct CountedComms : StallingComms {
        CountedComms() { ++alive; }
        ~CountedComms() override { --alive; }
    };
    StallingComms* stuck = nullptr;
    ProtocolStack stack(nullptr, [&] {
        auto c = std::make_unique<CountedComms>();
        if (!stuck)
            stuck = c.get();
        return c;
    });
    stack.openComms();
    auto* confirm = new TransferBuffer;
    confirm->append(protocol::CMD_CONFIRM_CONNECTED);
    stack.out().OnSigSysExCommandAck(confirm);
    ASSERT_TRUE(stack.files().sendTempoMapImage(imageOf(300)));
    ASSERT_TRUE(waitFor([&] { return stuck->stalled > 0; }));
    const auto stuckGone = stuck->destroyed;

    for (int round = 0; round < 3; ++round) {
        stack.closeComms();
        EXPECT_EQ(stuck->returned, 0) << "replacing the service waited for the stuck send";
        stack.openComms();
        EXPECT_LE(alive.load(), 2) << "round " << round << ": the current service and the stuck one at most";
    }
    stuck->letGo();
    EXPECT_TRUE(waitFor([&] { return stuckGone->load(); }, 5000)) << "the stuck send frees its service as it returns";
    EXPECT_EQ(alive.load(), 1);
}

TEST(PagedTransfer, EveryResendStartsAFreshWait)
{
    // A page the device refuses goes again, each time with the whole
    // time-out ahead of it.
    ProtocolRig rig(withFaults({"silent-page=0"}));
    ASSERT_TRUE(rig.handshakeAndFetch());
    rig.out->setPageTimeout(1000);
    ASSERT_TRUE(rig.files->sendTempoMapImage(imageOf(10)));
    for (int resend = 0; resend < 2; ++resend) {
        QElapsedTimer t;
        t.start();
        waitFor([&] { return t.elapsed() >= 500; }, 2000);
        ASSERT_TRUE(rig.out->isWaiting());
        EXPECT_LT(rig.out->pageTimeRemaining(), 700);
        auto* refusal = new TransferBuffer;
        refusal->append(protocol::CMD_REQUEST_NEXT_PAGE);
        rig.out->OnSigSysExCommandNack(refusal);
        EXPECT_GT(rig.out->pageTimeRemaining(), 900) << resend;
    }
    EXPECT_TRUE(rig.outcomes.empty());
}

// The service thread greets the device itself once both ports are open
// (reconnect with greet): the opening's outcome reaches the owner's thread
// before any answer, and the answers are followed up on the opened service.
TEST(ServiceGreeting, AnswersComeAfterTheOpeningsOutcome)
{
    struct Case {
        bool greet;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {true, {"opened", "not connected", "connected", "boot mode"}},
        {false, {"opened"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.greet ? "greeting" : "no greeting");
        testApp();
        auto loop = std::make_shared<LoopbackTransport>();
        metronome::MetronomeDevice device({}, [&](std::vector<uint8_t> b) { loop->deviceSend(std::move(b)); });
        loop->setDevice([&](const std::vector<uint8_t>& m) { device.receive(m.data(), m.size()); });
        RecordingMessages messages;
        ProtocolStack stack(&messages, [loop] { return std::make_unique<LinuxMIDIComms>(loop); });
        std::vector<std::string> order;
        TransferOutManager& out = stack.out();
        QObject::connect(&out, &TransferOutManager::sigTPLConnected, &out,
                         [&](bool on) { order.push_back(on ? "connected" : "not connected"); });
        QObject::connect(&out, &TransferOutManager::sigTPLBootMode, &out, [&](bool) { order.push_back("boot mode"); });
        PortsState seen;
        stack.reconnect(
            false, false,
            [&](const PortsState& ports) {
                seen = ports;
                order.push_back("opened");
                if (ports.greeted)
                    out.connectSentElsewhere();
            },
            c.greet);
        ASSERT_TRUE(waitFor([&] { return order.size() >= c.order.size() && !stack.busy(); }));
        EXPECT_TRUE(seen.bothOpen());
        EXPECT_EQ(seen.greeted, c.greet);
        loop->waitIdle();
        QCoreApplication::processEvents();
        EXPECT_EQ(order, c.order);
        const auto sent = loop->hostMessages();
        const auto connect = plainCommand(CMD_CONNECT);
        EXPECT_EQ(!sent.empty() && sent.front() == std::vector<uint8_t>(connect.begin(), connect.end()), c.greet);
        loop->setDevice(nullptr);
    }
}
