/*
 * Decodes the system-exclusive messages the MIDI input thread hands to the registered parser.
 * Acknowledgements become TransferBuffers that are passed on through signals. Incoming tempo-map
 * pages are unpacked into one receive buffer and answered packet by packet. A page is kept only
 * when every packet ended well and its CRC matches. Otherwise it is refused, and the next page
 * header rolls the buffer back to the last good page. The resend time-out runs on the main thread,
 * which is reached by a queued call and sees newer pages through the atomic header count.
 */
#include "tempolor/protocol/TransferInManager.h"

#include "base/ThreadHandoff.h"
#include "tempolor/common/Log.h"
#include "tempolor/midi/MIDIComms.h"
#include "tempolor/protocol/SysEx.h"
#include "tempolor/protocol/TransferOutManager.h"

#include <algorithm>

namespace tempolor::protocol {

using midi::MIDIComms;
using midi::setSysExParser;
using midi::sysExParser;

namespace {
// Messages that arrive while no instance exists are dropped.
void parseThroughInstance(const unsigned char* data, unsigned length)
{
    if (TransferInManager* in = TransferInManager::instance())
        in->parseMessage(data, length);
}
} // namespace

TransferInManager::TransferInManager(QObject* parent) : QObject(parent)
{
    m_resendTimer.setSingleShot(true);
    m_resendTimer.setTimerType(Qt::PreciseTimer); // a coarse one may end the wait up to 5 % early
    m_resendTimer.setInterval(TransferOutManager::kPageTimeoutMs);
    connect(&m_resendTimer, &QTimer::timeout, this, &TransferInManager::onResendTimeout);
    // From here on, parseMessage runs on the MIDI input thread for each received message.
    setSysExParser(&parseThroughInstance);
}

void TransferInManager::armResendTimeout(unsigned pagesSeen)
{
    // The header count at arming time lets onResendTimeout tell whether a page came since.
    m_armedAt = pagesSeen;
    m_resendTimer.start();
}

void TransferInManager::onResendTimeout()
{
    if (m_pagesSeen.load() != m_armedAt)
        return; // the device sent a page since
    TLOG << "incoming tempo maps: the refused page was not sent again";
    emit sigIncomingTimedOut();
}

TransferInManager::~TransferInManager()
{
    // A parser registered by someone else since then is left in place.
    if (sysExParser() == &parseThroughInstance)
        setSysExParser(nullptr);
}

void TransferInManager::sendReply(uint8_t kind, uint8_t id, const unsigned char* b8to11)
{
    const auto bytes = protocol::reply(kind, id, b8to11);
    if (MIDIComms* comms = MIDIComms::instance())
        comms->sendSysEx(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), false);
}

void TransferInManager::parseMessage(const unsigned char* data, unsigned length)
{
    // Needs the 5-byte prefix, the kind at byte 5 and the command id at byte 7.
    if (!data || length < 8 || !std::equal(protocol::kPrefix.begin(), protocol::kPrefix.end(), data))
        return;
    const uint8_t kind = data[5];
    if (kind == protocol::KIND_ACK) {
        // Emitted by pointer: the receiving slot takes it over and owns it, as
        // TransferOutManager's slots do.
        TransferBuffer* buffer = TransferBuffer::fromReply(data, length);
        TLOG << QString::asprintf("Received : ACK id : 0x%X", buffer->size() ? buffer->at(0) : 0u);
        base::handOver(buffer);
        emit sigOnSysExCommandAck(buffer);
        return;
    }
    if (kind == protocol::KIND_NACK) {
        TransferBuffer* buffer = TransferBuffer::fromReply(data, length);
        const unsigned id = buffer->size() ? buffer->at(0) : 0u;
        base::handOver(buffer);
        emit sigOnSysExCommandNack(buffer);
        TLOG << QString::asprintf("Received : ACK ERROR id : 0x%X", id);
        return;
    }
    if (kind != protocol::KIND_COMMAND)
        return;
    const uint8_t command = data[7];
    if (command == protocol::CMD_TEMPO_MAP_PAGE_HEADER) {
        // The fields read reach byte 20: page at 12-13, last page at 14-15, CRC word at 16-20.
        if (length < 21)
            return; // too short to hold a header
        m_pageIndex = static_cast<uint16_t>(protocol::get14(&data[12]));
        m_lastPageIndex = static_cast<uint16_t>(protocol::get14(&data[14]));
        const uint32_t crc = protocol::getWord(&data[16]);
        TLOG << " incoming page header ID: " << m_pageIndex << " total pages: " << m_lastPageIndex
             << " page CRC: " << crc;
        // A page starts (or starts again after it was refused): whatever
        // arrived after the last good page is dropped.
        m_receive.truncate(m_acceptedSize);
        m_pageStart = m_receive.size();
        m_pageCrc = crc;
        m_pageDamaged = false;
        // Atomic so the main thread's time-out can see that a header arrived.
        ++m_pagesSeen;
        return;
    }
    if (command == protocol::CMD_TEMPO_MAP_PACKET)
        parseDataPacket(data, length);
}

void TransferInManager::parseDataPacket(const unsigned char* data, unsigned length)
{
    // Bytes 8-11 are echoed in every reply, so a packet must hold them.
    if (length < 12)
        return; // no packet index to answer
    const unsigned packet = protocol::get14(&data[8]);
    // Packet 0 of page 0 clears everything, including data kept from an earlier transfer.
    if (packet == 0 && m_pageIndex == 0) {
        m_receive.clearAndReserve(4096); // a new transfer starts
        m_pageStart = 0;
        m_acceptedSize = 0;
    }
    TLOG << " page packetID: " << packet;

    // Unpack the groups from byte 12 up to the first byte with its top bit set.
    bool good = false;
    unsigned i = 12;
    while (i < length) {
        uint8_t group[5];
        size_t n = 0;
        // Example: from byte 12, 05 01 02 03 04 F7 gives five clear bytes, one group. Head 05 sets
        // the top bits of data bytes 1 and 3, giving 01 82 03 84. Then F7 ends the packet as good.
        // A lone clear byte carries no data and is skipped.
        while (n < 5 && i < length && !(data[i] & 0x80))
            group[n++] = data[i++];
        if (n > 1) {
            uint8_t out[4];
            const size_t m = protocol::getGroup(out, group, n);
            m_receive.append(out, m);
        }
        if (i < length && (data[i] & 0x80)) {
            // Any other status byte makes the packet bad, and so does running out of bytes with no
            // F7.
            good = data[i] == protocol::kEnd;
            break;
        }
    }
    if (!good) {
        sendReply(protocol::KIND_NACK, protocol::CMD_TEMPO_MAP_PACKET, &data[8]);
        TLOG << " <<<< SYSEX ERROR";
        m_pageDamaged = true;
    }
    TLOG << "total payload received: " << static_cast<unsigned long>(m_receive.size());
    if (packet == protocol::kLastPacket) {
        TLOG << "<<LAST PACKET"
             << "IN PAYLOAD SIZE: " << static_cast<unsigned long>(m_receive.size());
        if (!m_pageDamaged) {
            // Only what this page added since its header is checked; for example, 30 bytes are
            // checked as 7 words.
            const uint32_t crc = protocol::pageCrc(m_receive.data() + m_pageStart, m_receive.size() - m_pageStart);
            if (crc != m_pageCrc) {
                TLOG << "page " << m_pageIndex << " CRC " << crc << " instead of " << m_pageCrc;
                sendReply(protocol::KIND_NACK, protocol::CMD_TEMPO_MAP_PACKET, &data[8]);
                m_pageDamaged = true;
            }
        }
        if (m_pageDamaged) {
            // Nothing of a damaged page is answered as good or handed on: the
            // device sends the page again, or the resend time-out ends it.
            TLOG << "page " << m_pageIndex << " refused: waiting for it to come again";
            const unsigned seen = m_pagesSeen.load();
            // The timer belongs to the main thread, so it is started there. The count taken now
            // makes it ignore a page that arrives before it fires.
            QMetaObject::invokeMethod(
                this, [this, seen] { armResendTimeout(seen); }, Qt::QueuedConnection);
            return;
        }
        // A later header rolls back to here, so a refused next page cannot touch this one.
        m_acceptedSize = m_receive.size();
        if (m_pageIndex == m_lastPageIndex) {
            // The last page is answered with the transfer-complete id and the image is emitted as
            // a copy; other pages ask for the next.
            sendReply(protocol::KIND_ACK, protocol::CMD_FIRMWARE_TRANSFER_COMPLETE, &data[8]);
            TLOG << "<<LAST TEMPOMAP PAGE RECEIVED";
            emit sigTempoMapReceived(m_receive.bytes());
        } else {
            sendReply(protocol::KIND_ACK, protocol::CMD_REQUEST_NEXT_PAGE, &data[8]);
        }
    }
}

} // namespace tempolor::protocol
