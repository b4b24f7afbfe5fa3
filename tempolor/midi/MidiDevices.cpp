/*
 * Implements the MIDI device layer over a MidiTransport. Message objects hold their bytes and send
 * themselves through an output device, and the input device turns transport callbacks into
 * receiver calls. The input device delivers short messages directly and copies system-exclusive
 * bytes into caller-owned buffers taken one by one from a locked queue. Input state moves between
 * CLOSED, OPENED and RECORDING through openPort, startInput, stopInput and closePort. Output sends
 * hold m_sendLock while handing bytes to the single connection, and closing takes that connection
 * out under the same lock.
 */
#include "tempolor/midi/MidiDevices.h"

#include <cstring>

namespace tempolor::midi {

// ---- messages ----

void CLongMsg::assign(const char* bytes, int length)
{
    // Clearing first means a length of zero or less, or a failed allocation, leaves an empty
    // message rather than the old bytes.
    m_bytes.reset();
    m_length = 0;
    if (length <= 0)
        return;
    // The nothrow form lets a failed allocation surface as CMIDIOutMemFailure, which is still a
    // std::bad_alloc.
    m_bytes.reset(new (std::nothrow) char[length]);
    if (!m_bytes)
        throw CMIDIOutMemFailure();
    std::memcpy(m_bytes.get(), bytes, static_cast<size_t>(length));
    m_length = length;
}

char& CLongMsg::operator[](int index)
{
    // Both overloads check against m_length, so any index into an empty message throws.
    if (index < 0 || index >= m_length)
        throw CLongMsgIndexOutOfBounds();
    return m_bytes[index];
}

char CLongMsg::operator[](int index) const
{
    if (index < 0 || index >= m_length)
        throw CLongMsgIndexOutOfBounds();
    return m_bytes[index];
}

void CLongMsg::sendTo(CMIDIOutDevice& out)
{
    // An empty message passes a null pointer and zero, which sendLong drops.
    out.sendLong(m_bytes.get(), static_cast<DWORD>(m_length));
}

CShortMsg::CShortMsg(DWORD packed, DWORD timeStamp) : m_timeStamp(timeStamp), m_message(packed)
{
    // The status sits in the low byte: for 0x90, 0x3C, 0x64 the packed value is 0x643C90, and this
    // keeps the two data bytes as 0x643C.
    m_runningStatus = (packed >> 8) & 0xFFFF;
    m_bytes[0] = static_cast<char>(packed & 0xFF);
    m_bytes[1] = static_cast<char>((packed >> 8) & 0xFF);
    m_bytes[2] = static_cast<char>((packed >> 16) & 0xFF);
}

CShortMsg::CShortMsg(uint8_t status, uint8_t data1, uint8_t data2, DWORD timeStamp)
    : CShortMsg(DWORD(status) | DWORD(data1) << 8 | DWORD(data2) << 16, timeStamp)
{}

// Command and channel are ORed into the status: command 0x90 with channel 2 gives 0x92.
CShortMsg::CShortMsg(uint8_t command, uint8_t channel, uint8_t data1, uint8_t data2, DWORD timeStamp)
    : CShortMsg(static_cast<uint8_t>(command | channel), data1, data2, timeStamp)
{}

void CShortMsg::sendTo(CMIDIOutDevice& out)
{
    out.sendShort(m_message);
}

// ---- input ----

CMIDIInDevice::CMIDIInDevice() : CMIDIInDevice(defaultTransport()) {}

CMIDIInDevice::CMIDIInDevice(std::shared_ptr<MidiTransport> transport) : m_transport(std::move(transport))
{
    // Throwing on a null transport lets every later method use m_transport without a check.
    if (!m_transport)
        throw CMIDIInEventFailure();
}

CMIDIInDevice::~CMIDIInDevice()
{
    // Close errors are swallowed here. Buffers queued on a port that was opened but never
    // recording survive closePort, so they are released explicitly.
    try {
        closePort();
    } catch (...) {
    }
    releaseAllHeaders();
}

void CMIDIInDevice::openPort(int index)
{
    // Reopening always closes first, which stops recording and drops the queued buffers.
    closePort();
    if (index < 0)
        throw CMIDIInException("The specified device ID is out of range.");
    try {
        // The callback captures this; once closePort resets the connection, no callback runs, so
        // the destructor's closePort keeps callbacks from outliving the device.
        m_connection =
            m_transport->openInput(static_cast<unsigned>(index),
                                   [this](const unsigned char* d, size_t n, uint32_t ts) { onMessage(d, n, ts); });
    } catch (const TransportError& e) {
        // The transport's text becomes a CMIDIInException, cut to 128 characters.
        throw CMIDIInException(e.what());
    }
    // Reached only on success; a throw leaves the state CLOSED from the closePort above.
    m_state = OPENED;
}

void CMIDIInDevice::closePort()
{
    // RECORDING drops to OPENED through stopInput first, so one call closes from any state; CLOSED
    // does nothing.
    if (m_state == RECORDING)
        stopInput();
    if (m_state == OPENED) {
        m_connection.reset(); // no callback runs after this
        m_state = CLOSED;
    }
}

void CMIDIInDevice::queueSysExBuffer(char* buffer, int size)
{
    if (!buffer || size <= 0)
        throw CMIDIInException("The specified pointer or structure is invalid.");
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_headers.push_back(Header{buffer, size});
}

void CMIDIInDevice::startInput()
{
    // Only an opened port starts recording; from CLOSED or RECORDING this does nothing.
    if (m_state == OPENED)
        m_state = RECORDING;
}

void CMIDIInDevice::stopInput()
{
    if (m_state != RECORDING)
        return;
    // The state leaves RECORDING before the buffers go, so a callback in progress stops at its
    // next state check instead of taking another buffer.
    m_state = OPENED;
    releaseAllHeaders(); // the port reset returns every buffer
}

CMIDIReceiver* CMIDIInDevice::attachReceiver(CMIDIReceiver* receiver)
{
    // Returns the receiver it replaces; atomic because onMessage reads it on the callback thread.
    return m_receiver.exchange(receiver);
}

int CMIDIInDevice::queuedBuffers() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return static_cast<int>(m_headers.size());
}

void CMIDIInDevice::releaseAllHeaders()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_headers.clear();
}

void CMIDIInDevice::onMessage(const unsigned char* data, size_t size, uint32_t timeStamp)
{
    CMIDIReceiver* receiver = m_receiver.load();
    // Without a receiver, every message is discarded, sysex included.
    if (!receiver || size == 0)
        return;
    // Anything not starting with 0xF0 is packed low byte first from at most three bytes and
    // delivered in any state: 0x90 0x3C 0x64 gives 0x643C90.
    if (data[0] != 0xF0) {
        DWORD packed = 0;
        for (size_t i = 0; i < size && i < 3; ++i)
            packed |= DWORD(data[i]) << (8 * i);
        receiver->onShortData(packed, timeStamp);
        return;
    }
    // System exclusive: only while recording, into the queued buffers in
    // order; each buffer is used once and leaves the queue when delivered.
    size_t offset = 0;
    while (offset < size) {
        // Checked once per buffer, so a stopInput on another thread ends delivery between parts.
        if (m_state != RECORDING)
            return;
        Header header;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_headers.empty())
                return; // no buffer: the rest of the message is lost
            header = m_headers.front();
            m_headers.pop_front();
        }
        // A message longer than the buffer is split: a 300-byte message fills a 256-byte buffer,
        // and the remaining 44 bytes need another queued buffer.
        const size_t count = std::min(size - offset, static_cast<size_t>(header.size));
        std::memcpy(header.data, data + offset, count);
        offset += count;
        // Called without the queue lock, so the receiver may queue a buffer from inside this call
        // for the next part.
        receiver->onSysExData(header.data, static_cast<DWORD>(count), timeStamp);
    }
}

// ---- output ----

CMIDIOutDevice::CMIDIOutDevice() : CMIDIOutDevice(defaultTransport()) {}

CMIDIOutDevice::CMIDIOutDevice(std::shared_ptr<MidiTransport> transport) : m_transport(std::move(transport))
{
    // A null transport throws, as on the input side, so m_transport is never checked later.
    if (!m_transport)
        throw CMIDIOutEventFailure();
}

CMIDIOutDevice::~CMIDIOutDevice()
{
    closePort();
}

void CMIDIOutDevice::openPort(int index)
{
    // The old error is cleared so that openError describes only this attempt.
    closePort();
    m_openError.clear();
    if (index < 0) {
        m_openError = "The specified device ID is out of range.";
        return;
    }
    try {
        // The connection is opened outside the lock; the lock only publishes the connection and
        // the state together.
        auto connection = m_transport->openOutput(static_cast<unsigned>(index));
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_connection = std::move(connection);
        m_state = OPENED;
    } catch (const TransportError& e) {
        // refused: the device stays closed, no exception; callers may ask why
        m_openError = e.what();
    }
}

void CMIDIOutDevice::closePort()
{
    // A quick unlocked check. State and connection change together under m_sendLock, so a sender
    // sees either the old connection or none.
    if (m_state != OPENED)
        return;
    std::unique_ptr<OutputConnection> closing;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_state = CLOSED;
        closing = std::move(m_connection);
    }
    // Closed outside the lock: a connection whose send is stuck takes a
    // while to give up on it, and senders must not wait for that.
    closing.reset();
}

void CMIDIOutDevice::sendShort(DWORD message)
{
    if (m_state != OPENED)
        return;
    // Unpacked low byte first, matching how CShortMsg packs it.
    unsigned char bytes[3] = {static_cast<unsigned char>(message & 0xFF),
                              static_cast<unsigned char>((message >> 8) & 0xFF),
                              static_cast<unsigned char>((message >> 16) & 0xFF)};
    size_t n = 3;
    const unsigned char status = bytes[0];
    // The byte count follows the status: 0xC0 to 0xDF, 0xF1 and 0xF3 send two bytes, 0xF4 and
    // above send one, and all others send three. For 0xC5 0x07, only those two bytes go out.
    if ((status >= 0xC0 && status <= 0xDF) || status == 0xF1 || status == 0xF3)
        n = 2;
    else if (status >= 0xF4)
        n = 1;
    std::lock_guard<std::mutex> lock(m_sendLock);
    // closePort may have taken the connection after the unlocked check, so it is checked again
    // under the lock.
    if (!m_connection)
        return;
    try {
        m_connection->send(bytes, n);
    } catch (const TransportError& e) {
        // Converted so that callers catch one type, with the text cut to 128 characters.
        throw CMIDIOutException(e.what());
    }
}

void CMIDIOutDevice::sendLong(const char* bytes, DWORD count)
{
    // A null pointer or zero count is dropped without error.
    if (m_state != OPENED || !bytes || count == 0)
        return;
    std::lock_guard<std::mutex> lock(m_sendLock);
    if (!m_connection)
        return;
    try {
        m_connection->send(reinterpret_cast<const unsigned char*>(bytes), count); // the transport copies
    } catch (const TransportError& e) {
        throw CMIDIOutException(e.what());
    }
}

} // namespace tempolor::midi
