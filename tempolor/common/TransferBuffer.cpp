/*
 * Implements TransferBuffer's reading, reset and reply parsing; fromReply returns a new buffer
 * that the caller owns.
 */
#include "tempolor/common/TransferBuffer.h"

#include <stdexcept>

namespace tempolor {

uint8_t TransferBuffer::readNext()
{
    if (m_pos >= m_bytes.size())
        throw std::out_of_range("TransferBuffer::readNext past the end");
    return m_bytes[m_pos++];
}

void TransferBuffer::clearAndReserve(size_t n)
{
    m_bytes.clear();
    m_bytes.reserve(n);
    m_pos = 0;
}

TransferBuffer* TransferBuffer::fromReply(const unsigned char* frame, unsigned length)
{
    auto* buffer = new TransferBuffer;
    // Byte 7 is the first payload byte, so a frame of length 7 or less gives an empty buffer, and
    // at most 2048 bytes are copied.
    for (unsigned i = 7; i < length && buffer->size() < 2048; ++i) {
        if (frame[i] & 0x80)
            break;
        buffer->append(frame[i]);
    }
    return buffer;
}

} // namespace tempolor
