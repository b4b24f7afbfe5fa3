// parseMessage and the reply handling, message by message.
#include "tempolor/common/Log.h"
#include "tempolor/common/tests/TraceLines.h"
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/tests/ProtocolHarness.h"

#include <gtest/gtest.h>

using namespace tempolor;
using namespace tempolor::midi;
using namespace tempolor::protocol;
using namespace tempolor::tempomap;

using Bytes = std::vector<uint8_t>;

namespace {

// Parses frames with a TransferInManager and keeps what it emits. The direct connections run each
// handler inside parseMessage, so a test can check the results as soon as parse returns.
struct ParseRig {
    CaptureComms comms;
    TransferInManager in;
    TransferOutManager out;
    // Owning the emitted buffers here releases each one when the rig is destroyed.
    std::vector<std::unique_ptr<TransferBuffer>> acks, nacks;
    int tempoMaps = 0;
    ParseRig()
    {
        testApp();
        QObject::connect(
            &in, &TransferInManager::sigOnSysExCommandAck, &in, [this](TransferBuffer* b) { acks.emplace_back(b); },
            Qt::DirectConnection);
        QObject::connect(
            &in, &TransferInManager::sigOnSysExCommandNack, &in, [this](TransferBuffer* b) { nacks.emplace_back(b); },
            Qt::DirectConnection);
        QObject::connect(
            &in, &TransferInManager::sigTempoMapReceived, &in, [this](const std::vector<uint8_t>&) { ++tempoMaps; },
            Qt::DirectConnection);
    }
    void parse(const Bytes& b) { in.parseMessage(b.data(), static_cast<unsigned>(b.size())); }
    // a reply handled by the manager's slot (which deletes it)
    void reply(const Bytes& frame, bool positive = true)
    {
        // The frame becomes a reply buffer that is handed straight to the manager's ack or nack
        // slot without going through parseMessage, so the reply handling is tested on its own.
        auto* b = TransferBuffer::fromReply(frame.data(), static_cast<unsigned>(frame.size()));
        if (positive)
            out.OnSigSysExCommandAck(b);
        else
            out.OnSigSysExCommandNack(b);
    }
};

// Builds a kind-03 reply with the command id at byte 7 and b8 at byte 8, with any extra bytes
// after byte 11. A reply buffer starts at byte 7 and stops before F7, so ack(0x21) gives the
// buffer 21 00 00 00 00.
Bytes ack(uint8_t id, Bytes extra = {}, uint8_t b8 = 0)
{
    Bytes m{0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, id, b8, 0, 0, 0};
    for (auto b : extra) // element by element: GCC 12 misreads a range insert here (-Warray-bounds)
        m.push_back(b);
    m.push_back(0xF7);
    return m;
}

// A page header announcing the CRC of the page's data bytes.
Bytes header(unsigned page, unsigned last, const Bytes& data = {})
{
    const auto h = protocol::pageHeader(protocol::CMD_TEMPO_MAP_PAGE_HEADER, page, last,
                                        protocol::pageCrc(data.data(), data.size()));
    return Bytes(h.begin(), h.end());
}

// A data packet written out by hand: groups given already packed.
Bytes packet(unsigned index, const Bytes& payload, bool closed = true)
{
    // Byte 6 carries the payload length and bytes 8-9 the packet index as a 14-bit pair; in these
    // tests index 3FFF is a page's last packet. Leaving out the closing F7 makes a damaged frame.
    Bytes m{0xF0,
            0x00,
            0x40,
            0x70,
            0x01,
            0x02,
            static_cast<uint8_t>(payload.size()),
            0x19,
            static_cast<uint8_t>((index >> 7) & 0x7F),
            static_cast<uint8_t>(index & 0x7F),
            0,
            0};
    for (auto b : payload)
        m.push_back(b);
    if (closed)
        m.push_back(0xF7);
    return m;
}

} // namespace

TEST(ParseMessage, FramesOfOthersAreIgnoredTable)
{
    // Each frame differs from an accepted one in a single byte, or is too short to hold a command.
    // None of them may produce a reply buffer or a sent message.
    const std::vector<Bytes> ignored = {
        {0xF0, 0x00, 0x40, 0x70, 0x02, 0x03, 0x00, 0x21, 0, 0, 0, 0, 0xF7}, // wrong device byte
        {0xF0, 0x00, 0x41, 0x70, 0x01, 0x03, 0x00, 0x21, 0, 0, 0, 0, 0xF7}, // another maker
        {0xF0, 0x00, 0x40, 0x70, 0x01, 0x05, 0x00, 0x21, 0, 0, 0, 0, 0xF7}, // kind 05
        {0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 0x00, 0x30, 0, 0, 0, 0, 0xF7}, // unknown command
        {0xF0, 0x00, 0x40},                                                 // short
        {},
    };
    ParseRig r;
    for (const auto& m : ignored)
        r.parse(m);
    EXPECT_TRUE(r.acks.empty());
    EXPECT_TRUE(r.nacks.empty());
    EXPECT_TRUE(r.comms.take().empty());
}

TEST(ParseMessage, AcksAndNacksBecomeReplyBuffers)
{
    ParseRig r;
    std::vector<QString> lines;
    // The trace sink is swapped in only around the two parses and the old one restored, so later
    // output goes where it went before.
    auto old = base::setTraceSink(tempolor::collectLines(lines));
    r.parse(ack(0x21));
    r.parse({0xF0, 0x00, 0x40, 0x70, 0x01, 0x04, 0x00, 0x02, 0, 0, 0, 0, 0xF7});
    base::setTraceSink(old);
    ASSERT_EQ(r.acks.size(), 1u);
    ASSERT_EQ(r.nacks.size(), 1u);
    EXPECT_EQ(r.acks[0]->bytes(), (Bytes{0x21, 0, 0, 0, 0}));
    EXPECT_EQ(r.nacks[0]->at(0), 0x02);
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("Received : ACK id : 0x21")), lines.end());
    // A kind-04 frame is logged as an error, with the id printed in hex without padding, so 02
    // shows as 0x2.
    EXPECT_NE(std::find(lines.begin(), lines.end(), QStringLiteral("Received : ACK ERROR id : 0x2")), lines.end());
}

struct VersionCase {
    Bytes digits;
    const char* text; // nullptr: dropped
};

TEST(ReplyHandling, VersionTextsTable)
{
    // The buffer holds five bytes from byte 7 onward plus the digits. The text is the first digit,
    // a dot, the next two bytes in decimal run together, a dot, and the last two: 1 0 12 0 3 gives
    // 1.012.03. Four digits make only nine buffer bytes, so no text is set.
    const std::vector<VersionCase> cases = {
        {{1, 0, 2, 0, 3}, "1.02.03"},       {{1, 0, 1, 0, 2}, "1.01.02"}, {{1, 0, 12, 0, 3}, "1.012.03"},
        {{0, 0, 0, 0, 0}, "0.00.00"},       {{1, 0, 2, 0}, nullptr}, // fewer than 10 buffer bytes
        {{1, 0, 2, 0, 3, 9, 9}, "1.02.03"},                          // bytes after index 9 are ignored
    };
    for (const auto& c : cases) {
        ParseRig r;
        QString hw, fw;
        QObject::connect(&r.out, &TransferOutManager::setHardwareVersionStr, [&](QString t) { hw = t; });
        QObject::connect(&r.out, &TransferOutManager::setFirmwareVersionStr, [&](QString t) { fw = t; });
        r.reply(ack(0x14, c.digits));
        r.reply(ack(0x16, c.digits));
        if (c.text) {
            EXPECT_EQ(hw, QString::fromLatin1(c.text));
            EXPECT_EQ(fw, QString::fromLatin1(c.text));
        } else {
            EXPECT_TRUE(hw.isEmpty());
            EXPECT_TRUE(fw.isEmpty());
        }
    }
}

TEST(ReplyHandling, HandshakeSteps)
{
    ParseRig r;
    std::vector<bool> connected;
    std::vector<bool> boot;
    QObject::connect(&r.out, &TransferOutManager::sigTPLConnected, [&](bool b) { connected.push_back(b); });
    QObject::connect(&r.out, &TransferOutManager::sigTPLBootMode, [&](bool b) { boot.push_back(b); });

    // Sending the connect command clears the connected state and emits false, which is why the
    // recorded connected values start with false.
    r.out.sendConnect();
    EXPECT_FALSE(r.out.isConnected());
    auto sent = r.comms.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x02, 0x00, 0x20, 0, 0, 0, 0, 0xF7}));

    // The 21 reply sets the connected state and sends three further commands, 22, 15 and 13, in
    // that order.
    r.reply(ack(0x21));
    EXPECT_TRUE(r.out.isConnected());
    sent = r.comms.take();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0][7], 0x22);
    EXPECT_EQ(sent[1][7], 0x15);
    EXPECT_EQ(sent[2][7], 0x13);

    // Byte 8 of the 23 reply is the boot flag: 1 ends the handshake there, while 0 goes on with
    // command 17.
    r.reply(ack(0x23, {}, 1)); // boot loader: nothing sent
    EXPECT_TRUE(r.comms.take().empty());
    r.reply(ack(0x23, {}, 0)); // normal mode: ask for the tempo maps
    sent = r.comms.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][7], 0x17);
    EXPECT_EQ(connected, (std::vector<bool>{false, true}));
    EXPECT_EQ(boot, (std::vector<bool>{true, false}));

    r.out.sendConnect(); // clears the flag again
    EXPECT_FALSE(r.out.isConnected());
    r.out.sendClearTempoMaps();
    sent = r.comms.take();
    EXPECT_EQ(sent.back()[7], 0x24);
}

TEST(ParseMessage, DamagedPacketIsRefusedAndGoodGroupsStay)
{
    ParseRig r;
    r.parse(header(0, 1));
    // two good groups, then 200 bytes with no byte having its top bit set
    Bytes payload{0x00, 1, 2, 3, 4, 0x00, 5, 6, 7, 8};
    for (int i = 0; i < 200 - 22; ++i)
        payload.push_back(0x11);
    // Twelve frame bytes and 188 payload bytes make 200 bytes with no closing F7, so the packet is
    // damaged. The kind-04 refusal echoes the index from bytes 8-9 and bytes 10-11.
    Bytes m = packet(5, payload, false);
    m[10] = 0x12; // frame bytes 10-11 are echoed
    m[11] = 0x34;
    m.resize(200);
    r.parse(m);
    auto sent = r.comms.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x04, 0x00, 0x19, 0x00, 0x05, 0x12, 0x34, 0xF7}));
    // The two groups decoded before the damage stay in the receive buffer; only what follows them
    // is lost.
    ASSERT_GE(r.in.receiveBuffer().size(), 8u);
    EXPECT_EQ(Bytes(r.in.receiveBuffer().bytes().begin(), r.in.receiveBuffer().bytes().begin() + 8),
              (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ParseMessage, PayloadEndedByAnotherStatusByteIsDamaged)
{
    ParseRig r;
    r.parse(header(0, 0));
    // The 80 where the second group's header should be ends the payload early, so the packet is
    // refused and the first group's four bytes are kept.
    Bytes m = packet(0, {0x00, 1, 2, 3, 4, 0x80, 0x00, 5});
    r.parse(m);
    auto sent = r.comms.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][5], 0x04);
    EXPECT_EQ(r.in.receiveBuffer().size(), 4u);
}

TEST(ParseMessage, LastPacketsAreAnswered)
{
    ParseRig r;
    // The page-0 CRC covers five bytes spread over two packets: the 08 header restores FF as the
    // first byte, and the last packet adds 04.
    r.parse(header(0, 1, {0xFF, 1, 2, 3, 4}));
    EXPECT_EQ(r.in.pageIndex(), 0);
    EXPECT_EQ(r.in.lastPageIndex(), 1);
    r.parse(packet(0, {0x08, 0x7F, 1, 2, 3}));
    r.parse(packet(0x3FFF, {0x00, 4}));
    // Only the page's last packet is answered. A page that is not the last gets command 02 with
    // index 7F 7F, and no image is handed on yet.
    auto sent = r.comms.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x02, 0x7F, 0x7F, 0, 0, 0xF7}));
    EXPECT_EQ(r.tempoMaps, 0);
    r.parse(header(1, 1, {5, 6}));
    r.parse(packet(0x3FFF, {0x00, 5, 6}));
    // The last page's last packet is answered with command 04 and hands on the whole image, with
    // both pages joined.
    sent = r.comms.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][7], 0x04);
    EXPECT_EQ(r.tempoMaps, 1);
    EXPECT_EQ(r.in.receiveBuffer().bytes(), (Bytes{0xFF, 1, 2, 3, 4, 5, 6}));
}

TEST(ParseMessage, FirstPacketOfPageZeroEmptiesTheBuffer)
{
    ParseRig r;
    r.parse(header(0, 3, {1, 2, 3, 4}));
    r.parse(packet(0x3FFF, {0x00, 1, 2, 3, 4}));
    r.parse(header(1, 3));
    // Only packet 0 of page 0 empties the buffer. Page 1's packet 0 appends, giving 4 + 4 = 8
    // bytes, while a new page 0 leaves just the 7.
    r.parse(packet(0, {0x00, 9, 9, 9, 9})); // page 1's first packet: no clearing
    EXPECT_EQ(r.in.receiveBuffer().size(), 8u);
    r.parse(header(0, 0)); // an incomplete download, started over
    r.parse(packet(0, {0x00, 7}));
    EXPECT_EQ(r.in.receiveBuffer().bytes(), (Bytes{7}));
}

TEST(ReplyHandling, BuffersAreReleasedWhenIgnored)
{
    // Under the sanitizer build a leak here fails the test run.
    ParseRig r;
    // Id 55 has no handler, a frame ending at byte 7 gives an empty buffer, and a 23 reply without
    // byte 8 lacks the boot flag. Each of these buffers must still be deleted, and nothing is
    // sent.
    r.reply(ack(0x55));
    r.reply(ack(0x55), false);
    r.reply({0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00}); // empty buffer
    r.reply({0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x23, 0xF7});
    EXPECT_TRUE(r.comms.take().empty()); // too short for the boot flag: dropped
}

TEST(ParseMessage, ReceivedImageIsACopyTheNextTransferCannotChange)
{
    // The window takes the image through a queued connection, while the MIDI
    // input thread may already be receiving the device's next transfer.
    ParseRig r;
    std::vector<Bytes> images;
    // The queued image is delivered only at processEvents, after the next transfer has already
    // written 9 9 9 9 into the receive buffer. The delivered copy must still read 1 2 3 4.
    QObject::connect(
        &r.in, &TransferInManager::sigTempoMapReceived, &r.out,
        [&](const std::vector<uint8_t>& image) { images.push_back(image); }, Qt::QueuedConnection);
    r.parse(header(0, 0, {1, 2, 3, 4}));
    r.parse(packet(0x3FFF, {0x00, 1, 2, 3, 4}));
    r.parse(header(0, 0)); // the next transfer starts before the window runs
    r.parse(packet(0, {0x00, 9, 9, 9, 9}));
    QCoreApplication::processEvents();
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], (Bytes{1, 2, 3, 4}));
}

TEST(ParseMessage, DamagedPagesAreNeverAnsweredAsGoodNorHandedOnTable)
{
    // One page of four bytes, 01 02 03 04; what the device sends, and what
    // the host must answer: only refusals until the page comes whole.
    struct Case {
        const char* name;
        Bytes lastPacket;   // the page's only packet (index 3FFF)
        uint32_t announced; // the header's CRC
    };
    const Bytes good{1, 2, 3, 4};
    const uint32_t goodCrc = protocol::pageCrc(good.data(), good.size());
    // Each case damages the single packet in another way: an unclosed frame, a status byte inside
    // the payload, a changed data byte, or a header CRC one bit off.
    const std::vector<Case> cases = {
        {"payload not closed by F7", packet(0x3FFF, {0x00, 1, 2, 3, 4}, false), goodCrc},
        {"payload ended by another status byte", packet(0x3FFF, {0x00, 1, 2, 0x83, 4}), goodCrc},
        {"bytes that do not match the page CRC", packet(0x3FFF, {0x00, 1, 2, 3, 5}), goodCrc},
        {"a page CRC that does not match", packet(0x3FFF, {0x00, 1, 2, 3, 4}), goodCrc ^ 1},
    };
    for (const Case& c : cases) {
        ParseRig r;
        std::vector<Bytes> images;
        QObject::connect(&r.in, &TransferInManager::sigTempoMapReceived, &r.out,
                         [&](const std::vector<uint8_t>& image) { images.push_back(image); });
        // The header is built by hand so that its CRC can differ from the CRC of the packet's
        // bytes.
        auto h = protocol::pageHeader(protocol::CMD_TEMPO_MAP_PAGE_HEADER, 0, 0, c.announced);
        r.parse(Bytes(h.begin(), h.end()));
        r.parse(c.lastPacket);
        auto sent = r.comms.take();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // The refusal has kind 04, command 19 and the last packet's index 7F 7F.
        EXPECT_EQ(sent[0], (Bytes{0xF0, 0x00, 0x40, 0x70, 0x01, 0x04, 0x00, 0x19, 0x7F, 0x7F, 0, 0, 0xF7})) << c.name;
        EXPECT_TRUE(images.empty()) << c.name;
        // The device sends the page again, whole: answered and handed on,
        // without the bytes kept of the refused one.
        r.parse(header(0, 0, good));
        r.parse(packet(0x3FFF, {0x00, 1, 2, 3, 4}));
        sent = r.comms.take();
        ASSERT_EQ(sent.size(), 1u) << c.name;
        // This time the page is accepted: kind 03 with command 04, and exactly one image, equal to
        // the good bytes.
        EXPECT_EQ(sent[0][5], 0x03) << c.name;
        EXPECT_EQ(sent[0][7], 0x04) << c.name;
        ASSERT_EQ(images.size(), 1u) << c.name;
        EXPECT_EQ(images[0], good) << c.name;
    }
}

TEST(ParseMessage, ARefusedPageNotSentAgainEndsWithTheTimeOut)
{
    ParseRig r;
    RecordingMessages messages;
    r.out.setMessages(&messages);
    QObject::connect(&r.in, &TransferInManager::sigIncomingTimedOut, &r.out, &TransferOutManager::OnIncomingTimeout);
    int images = 0;
    QObject::connect(&r.in, &TransferInManager::sigTempoMapReceived, &r.out,
                     [&](const std::vector<uint8_t>&) { ++images; });
    // With a 100 ms resend timeout and no page sent again, the time-out signal reaches the
    // manager, which reports through the recorded messages. waitFor allows up to 3000 ms for that.
    r.in.setResendTimeout(100);
    r.parse(header(0, 0, {1, 2, 3, 4}));
    r.parse(packet(0x3FFF, {0x00, 1, 2, 3, 5})); // damaged on the way: CRC mismatch
    ASSERT_TRUE(waitFor([&] { return !messages.texts.isEmpty(); }, 3000));
    EXPECT_EQ(messages.texts, QStringList{QStringLiteral("TPL transfer timed out")});
    EXPECT_EQ(images, 0);
}
