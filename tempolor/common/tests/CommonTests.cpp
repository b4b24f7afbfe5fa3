/*
 * Tests for the shared helpers: a Singleton that records its live instance, TransferBuffer's read
 * position, bounds and reply framing, and the TLOG stream reaching a swapped-in trace sink. The
 * reply cases pin down what fromReply keeps: bytes from offset 7 up to a closing F7, a byte with
 * its top bit set, or the frame's end, capped at 2048 bytes.
 */
#include "tempolor/common/Log.h"
#include "tempolor/common/Singleton.h"
#include "tempolor/common/TransferBuffer.h"
#include "tempolor/common/tests/TraceLines.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

using namespace tempolor;

namespace {
class Thing : public tempolor::Singleton<Thing> {};
} // namespace

// The instance is null before any Thing exists, points to the live object during its scope, and is
// null again after its destructor.
TEST(TempolorSingleton, RecordsAndClearsTheInstance)
{
    EXPECT_EQ(Thing::instance(), nullptr);
    {
        Thing t;
        EXPECT_EQ(Thing::instance(), &t);
    }
    EXPECT_EQ(Thing::instance(), nullptr);
}

TEST(TransferBuffer, ReadPositionAndBounds)
{
    TransferBuffer b;
    EXPECT_TRUE(b.exhausted());
    b.append(1);
    b.append(2);
    EXPECT_EQ(b.size(), 2u);
    EXPECT_EQ(b.remaining(), 2u);
    EXPECT_EQ(b.readNext(), 1);
    EXPECT_EQ(b.remaining(), 1u);
    EXPECT_EQ(b.readNext(), 2);
    EXPECT_TRUE(b.exhausted());
    // Reading past the second byte, and indexing at size(), both throw instead of returning stale
    // data.
    EXPECT_THROW(b.readNext(), std::out_of_range);
    EXPECT_THROW(b.at(2), std::out_of_range);
    // clearAndReserve empties the buffer and rewinds the read position to zero.
    b.clearAndReserve(10);
    EXPECT_EQ(b.size(), 0u);
    EXPECT_EQ(b.readPosition(), 0u);
}

struct ReplyCase {
    std::vector<uint8_t> frame;
    std::vector<uint8_t> expected;
};

TEST(TransferBuffer, ReplyBuffersTable)
{
    const std::vector<ReplyCase> cases = {
        // index 0 is the command id, up to the closing F7
        {{0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x21, 0x00, 0x00, 0x00, 0x00, 0xF7}, {0x21, 0, 0, 0, 0}},
        // stops at the first byte with its top bit set
        {{0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x16, 1, 0x85, 3, 0xF7}, {0x16, 1}},
        // no F7: up to the end
        {{0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00, 0x14, 5}, {0x14, 5}},
        // nothing after offset 7
        {{0xF0, 0x00, 0x40, 0x70, 0x01, 0x03, 0x00}, {}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<TransferBuffer> b(
            TransferBuffer::fromReply(c.frame.data(), static_cast<unsigned>(c.frame.size())));
        EXPECT_EQ(b->bytes(), c.expected);
    }
    // With no F7 and no top-bit byte after the start, the 4000-byte frame would be kept whole; the
    // 2048 result shows the cap.
    std::vector<uint8_t> big(4000, 0x11);
    big[0] = 0xF0;
    std::unique_ptr<TransferBuffer> b(TransferBuffer::fromReply(big.data(), static_cast<unsigned>(big.size())));
    EXPECT_EQ(b->size(), 2048u);
}

TEST(TempolorLog, SinkSeesOneLinePerCall)
{
    std::vector<QString> lines;
    // The previous sink is kept and restored at once, so later traces go where they went before.
    auto old = base::setTraceSink(tempolor::collectLines(lines));
    TLOG << "a " << 1 << " b " << 2u;
    base::setTraceSink(old);
    // One TLOG statement gives exactly one line; collectLines drops its trailing newline.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], QStringLiteral("a 1 b 2"));
}
