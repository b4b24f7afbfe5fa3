#include "tempolor/common/tests/TraceLines.h"
#include "tempolor/midi/LoopbackTransport.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/midi/MidiDevices.h"
#include "tempolor/midi/PortNames.h"
#include "tempolor/midi/QueuedOutput.h"

#include "base/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace tempolor;
using namespace tempolor::midi;

using namespace midi;

struct NamingCase {
    std::vector<std::string> raw;
    std::vector<std::string> listed;
};

TEST(PortNames, NamingRuleTable)
{
    const std::vector<NamingCase> cases = {
        // ALSA: a USB device with one port lists as its client
        {{"Midi Through:Midi Through Port-0 14:0", "VireloscanHD:VireloscanHD MIDI 1 20:0"},
         {"Midi Through", "VireloscanHD"}},
        // JACK: the simulator's one port per direction
        {{"VireloscanHD:out", "system:midi_capture_1", "system:midi_capture_2"},
         {"VireloscanHD", "system:midi_capture_1", "system:midi_capture_2"}},
        // two ports of one client keep client:port, without the numeric suffix
        {{"Synth:Port A 24:0", "Synth:Port B 24:1"}, {"Synth:Port A", "Synth:Port B"}},
        // a name that only looks like a suffix stays
        {{"Weird:Port x:1"}, {"Weird"}},
        {{"NoColon"}, {"NoColon"}},
        {{""}, {""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listedPortNames(c.raw), c.listed);
}

TEST(CLongMsg, CopiesAndBounds)
{
    const char bytes[] = {char(0xF0), 1, 2, char(0xF7)};
    CLongMsg m(bytes, 4);
    EXPECT_EQ(m.length(), 4u);
    CLongMsg copy(m);
    copy[1] = 9;
    EXPECT_EQ(m[1], 1);
    EXPECT_EQ(copy[1], 9);
    copy = copy; // self-assignment does nothing
    EXPECT_EQ(copy.length(), 4u);
    EXPECT_THROW(m[4], CLongMsgIndexOutOfBounds);
    EXPECT_THROW(m[-1], CLongMsgIndexOutOfBounds);
    CLongMsg empty;
    EXPECT_THROW(empty[0], CLongMsgIndexOutOfBounds);
    try {
        empty[0];
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Index to CLongMsg object is out of bounds.");
    }
}

TEST(CShortMsg, Packing)
{
    CShortMsg a(0x90, 3, 60, 100, 7);
    EXPECT_EQ(a.message(), 0x643C93u);
    EXPECT_EQ(a.runningStatusMessage(), 0x643Cu);
    EXPECT_EQ(a.length(), 3u);
    CShortMsg b(0x80, 0x40, 0x7F, 0);
    EXPECT_EQ(b.message(), 0x7F4080u);
}

TEST(MidiExceptions, ExactTexts)
{
    EXPECT_STREQ(CMIDIInEventFailure().what(), "Unable to create a signalling event for CMIDIInDevice object.");
    EXPECT_STREQ(CMIDIOutEventFailure().what(), "Unable to create a signalling event for CMIDIOutDevice object.");
    EXPECT_STREQ(CMIDIInMemFailure().what(), "Memory allocation within a CMIDIInDevice object failed.");
    EXPECT_STREQ(CMIDIOutMemFailure().what(), "Memory allocation within a CMIDIOutDevice object failed.");
    EXPECT_EQ(std::string(CMIDIInException(std::string(300, 'x')).what()).size(), 128u);
}

namespace {
struct Recorder : CMIDIReceiver {
    std::atomic<int> sysex{0};
    std::atomic<int> shorts{0};
    std::vector<std::vector<char>> got;
    CMIDIInDevice* device = nullptr;
    char* buffer = nullptr;
    void onSysExData(char* b, DWORD n, DWORD) override
    {
        got.emplace_back(b, b + n);
        ++sysex;
        if (device && buffer)
            device->queueSysExBuffer(buffer, 4); // one-shot: queue again
    }
    void onShortData(DWORD, DWORD) override { ++shorts; }
    void onSysExError(char*, DWORD, DWORD) override {}
    void onShortError(DWORD, DWORD) override {}
};
} // namespace

TEST(CMIDIInDevice, StatesAndDelivery)
{
    auto loop = std::make_shared<LoopbackTransport>();
    CMIDIInDevice in(loop);
    Recorder r;
    in.attachReceiver(&r);
    in.stopInput(); // on a closed device: nothing
    in.openPort(0);
    EXPECT_TRUE(in.portOpen());
    EXPECT_FALSE(in.inputRunning());
    in.stopInput(); // only opened: nothing
    EXPECT_TRUE(in.portOpen());

    char buffer[256];
    in.queueSysExBuffer(buffer, sizeof buffer);
    // merely opened: system exclusive is not passed on
    loop->deviceSend({0xF0, 1, 0xF7});
    loop->waitIdle();
    EXPECT_EQ(r.sysex, 0);
    // short messages are
    loop->deviceSend({0x90, 60, 1});
    loop->waitIdle();
    EXPECT_EQ(r.shorts, 1);

    in.startInput();
    EXPECT_TRUE(in.inputRunning());
    loop->deviceSend({0xF0, 2, 0xF7});
    loop->waitIdle();
    EXPECT_EQ(r.sysex, 1);
    EXPECT_EQ(in.queuedBuffers(), 0); // one-shot: used up
    loop->deviceSend({0xF0, 3, 0xF7});
    loop->waitIdle();
    EXPECT_EQ(r.sysex, 1); // no buffer queued: nothing delivered
    in.closePort();
    EXPECT_FALSE(in.portOpen());
    EXPECT_THROW(in.openPort(5), CMIDIInException);
}

TEST(CMIDIInDevice, LongMessagesFillBuffersInOrder)
{
    auto loop = std::make_shared<LoopbackTransport>();
    CMIDIInDevice in(loop);
    Recorder r;
    char small[4];
    r.device = &in;
    r.buffer = small;
    in.attachReceiver(&r);
    in.openPort(0);
    in.queueSysExBuffer(small, 4);
    in.startInput();
    loop->deviceSend({0xF0, 1, 2, 3, 4, 5, 6, 0xF7});
    loop->waitIdle();
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_EQ(r.got[0].size(), 4u);
    EXPECT_EQ(r.got[1], (std::vector<char>{4, 5, 6, char(0xF7)}));
}

TEST(CMIDIOutDevice, ClosedAndRefusedPorts)
{
    auto loop = std::make_shared<LoopbackTransport>();
    CMIDIOutDevice out(loop);
    const char bytes[] = {char(0xF0), 0, char(0xF7)};
    EXPECT_NO_THROW(out.sendLong(bytes, 3)); // closed: nothing, no exception
    EXPECT_TRUE(loop->hostMessages().empty());
    out.openPort(7); // refused: stays closed, no exception
    EXPECT_FALSE(out.portOpen());
    out.openPort(0);
    EXPECT_TRUE(out.portOpen());
    out.sendLong(bytes, 3);
    loop->waitIdle();
    EXPECT_EQ(loop->hostMessages().size(), 1u);
    loop->setPresent(false);
    EXPECT_THROW(out.sendLong(bytes, 3), CMIDIOutException);
}

TEST(LinuxMIDIComms, ListingSkipsUnreadablePortsAndKeepsIndexes)
{
    auto loop = std::make_shared<LoopbackTransport>();
    loop->setExtraPorts({"First", ""}); // the second cannot report its name
    LinuxMIDIComms comms(loop);
    EXPECT_EQ(MIDIComms::instance(), &comms);
    QStringList ins;
    comms.listInputs(ins);
    EXPECT_EQ(ins, (QStringList{"First", "VireloscanHD"}));
    // The menu's second action carries position 1: it opens port 1, the
    // one whose name could not be read (positions count every port).
    comms.openInput(1);
    EXPECT_TRUE(comms.isInputOpen());
    EXPECT_EQ(loop->openedInputs(), std::vector<unsigned>{1});
    EXPECT_TRUE(comms.isDevicePresent());
    EXPECT_TRUE(comms.canPoll());
}

TEST(LinuxMIDIComms, ConnectByNameOnlyLooksForWhatIsClosed)
{
    auto loop = std::make_shared<LoopbackTransport>();
    loop->setExtraPorts({"Other"});
    {
        LinuxMIDIComms comms(loop);
        comms.openInput(0); // "Other" already open
        comms.connectByName("VireloscanHD", "VireloscanHD");
        EXPECT_TRUE(comms.isInputOpen());
        EXPECT_TRUE(comms.isOutputOpen());
        // The open input was left alone (not reopened on the device's port);
        // only the output was looked for, and found at the device's port.
        EXPECT_EQ(loop->openedInputs(), std::vector<unsigned>{0});
        EXPECT_EQ(loop->openedOutputs(), std::vector<unsigned>{1});
        loop->setPresent(false);
        EXPECT_FALSE(comms.isDevicePresent());
    }
    EXPECT_EQ(MIDIComms::instance(), nullptr);
}

namespace {
std::atomic<int> g_parsed{0};
void countParse(const unsigned char*, unsigned)
{
    ++g_parsed;
}
} // namespace

TEST(LinuxMIDIComms, ReceiveHandling)
{
    auto loop = std::make_shared<LoopbackTransport>();
    LinuxMIDIComms comms(loop);
    setSysExParser(&countParse);
    comms.connectByName("VireloscanHD", "VireloscanHD");
    ASSERT_TRUE(comms.isInputOpen());
    g_parsed = 0;
    for (int i = 0; i < 3; ++i)
        loop->deviceSend({0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x21, 0xF7});
    loop->waitIdle();
    EXPECT_EQ(g_parsed, 3);       // the buffer is queued again after each message
    comms.receive(nullptr, 0, 0); // 0 bytes: logged, nothing else
    EXPECT_EQ(g_parsed, 3);
    setSysExParser(nullptr);
    // sending on a closed output port drops the message
    comms.closeOutput();
    const char cmd[] = {char(0xF0), char(0xF7)};
    comms.sendSysEx(cmd, 2, false);
    loop->waitIdle();
    EXPECT_TRUE(loop->hostMessages().empty());
}

TEST(LinuxMIDIComms, PortsThatCannotBeOpenedLeaveATraceLine)
{
    auto loop = std::make_shared<LoopbackTransport>();
    LinuxMIDIComms comms(loop);
    std::vector<QString> lines;
    auto old = base::setTraceSink(collectLines(lines));
    comms.openInput(5); // no such ports
    comms.openOutput(5);
    base::setTraceSink(old);
    EXPECT_FALSE(comms.isInputOpen());
    EXPECT_FALSE(comms.isOutputOpen());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              QStringLiteral("MIDI input port 5 could not be opened: The specified device ID is out of range."));
    EXPECT_EQ(lines[1],
              QStringLiteral("MIDI output port 5 could not be opened: The specified device ID is out of range."));
}

namespace {
std::atomic<bool> g_inParser{false};
void slowParser(const unsigned char*, unsigned)
{
    g_inParser = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}
} // namespace

TEST(LinuxMIDIComms, DestroyedWhileAMessageIsHandledNoCallbackRunsIntoIt)
{
    // The service is deleted (device gone, window closed) while the input
    // callback thread is still handling a message: it must close its input
    // port, which waits for that callback, before it takes its devices apart.
    auto loop = std::make_shared<LoopbackTransport>();
    const SysExParser previous = sysExParser();
    setSysExParser(&slowParser);
    auto comms = std::make_unique<LinuxMIDIComms>(loop);
    comms->connectByName("VireloscanHD", "VireloscanHD");
    ASSERT_TRUE(comms->isInputOpen());
    g_inParser = false;
    loop->deviceSend({0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x21, 0, 0, 0, 0, 0xF7});
    while (!g_inParser)
        std::this_thread::yield();
    comms.reset(); // the callback is still inside the parser
    loop->waitIdle();
    setSysExParser(previous);
}

namespace {
// An output connection whose sends stop until the test opens the gate, as
// a MIDI system whose queue towards a device that stopped reading is full.
struct GatedConnection : OutputConnection {
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        bool open = false;
        int waiting = 0;
        std::vector<std::vector<unsigned char>> delivered;
        bool closed = false;
    };
    explicit GatedConnection(std::shared_ptr<Gate> gate) : m_gate(std::move(gate)) {}
    ~GatedConnection() override
    {
        std::lock_guard<std::mutex> l(m_gate->lock);
        m_gate->closed = true;
        m_gate->changed.notify_all();
    }
    void send(const unsigned char* data, size_t size) override
    {
        std::unique_lock<std::mutex> l(m_gate->lock);
        ++m_gate->waiting;
        m_gate->changed.notify_all();
        m_gate->changed.wait(l, [this] { return m_gate->open; });
        --m_gate->waiting;
        m_gate->delivered.emplace_back(data, data + size);
    }
    std::shared_ptr<Gate> m_gate;
};

template <class Predicate>
bool waitForGate(GatedConnection::Gate& gate, Predicate done)
{
    std::unique_lock<std::mutex> l(gate.lock);
    return gate.changed.wait_for(l, std::chrono::seconds(5), [&] { return done(gate); });
}
} // namespace

TEST(QueuedOutput, AStuckSendHoldsOnlyItsOwnThread)
{
    auto gate = std::make_shared<GatedConnection::Gate>();
    auto out = std::make_unique<QueuedOutput>(std::make_unique<GatedConnection>(gate));
    const unsigned char first[] = {0xF0, 1, 0xF7}, second[] = {0xF0, 2, 0xF7};
    out->send(first, 3); // returns while the MIDI system holds it
    ASSERT_TRUE(waitForGate(*gate, [](auto& g) { return g.waiting == 1; }));
    out->send(second, 3); // queued behind it

    // Closing gives up on the stuck send after its bound; the connection
    // (its ports) stays with the send until it returns.
    out.reset();
    EXPECT_EQ(QueuedOutput::stuckCount(), 1);
    {
        std::lock_guard<std::mutex> l(gate->lock);
        EXPECT_FALSE(gate->closed);
        gate->open = true;
    }
    gate->changed.notify_all();
    ASSERT_TRUE(waitForGate(*gate, [](auto& g) { return g.closed; }));
    // Only the message that was under way went out; the one queued behind
    // a send that was given up on is dropped.
    EXPECT_EQ(gate->delivered.size(), 1u);
    EXPECT_EQ(gate->delivered[0][1], 1);
    EXPECT_TRUE(base::joinAdoptedThreads(std::chrono::seconds(5)));
    EXPECT_EQ(QueuedOutput::stuckCount(), 0);
}

TEST(QueuedOutput, DeliversInOrderAndSendsWhatIsQueuedBeforeClosing)
{
    auto gate = std::make_shared<GatedConnection::Gate>();
    gate->open = true;
    auto out = std::make_unique<QueuedOutput>(std::make_unique<GatedConnection>(gate));
    for (unsigned char i = 0; i < 50; ++i) {
        const unsigned char m[] = {0xF0, i, 0xF7};
        out->send(m, 3);
    }
    out.reset();
    ASSERT_TRUE(gate->closed);
    ASSERT_EQ(gate->delivered.size(), 50u);
    for (unsigned char i = 0; i < 50; ++i)
        EXPECT_EQ(gate->delivered[i][1], i);
    EXPECT_EQ(QueuedOutput::stuckCount(), 0);
}
