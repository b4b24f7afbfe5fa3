#pragma once
// TransferBuffer: a growable byte vector with a read position.
// Passed by pointer in Tempolor's protocol signals.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tempolor {

class TransferBuffer {
public:
    TransferBuffer() { m_bytes.reserve(128); }

    void append(uint8_t b) { m_bytes.push_back(b); }
    void append(const uint8_t* data, size_t n) { m_bytes.insert(m_bytes.end(), data, data + n); }
    size_t size() const { return m_bytes.size(); }
    // Throws std::out_of_range past the end.
    uint8_t at(size_t index) const { return m_bytes.at(index); }
    // Reads the next byte and advances; throws std::out_of_range past the end.
    uint8_t readNext();
    size_t remaining() const { return m_pos < m_bytes.size() ? m_bytes.size() - m_pos : 0; }
    bool exhausted() const { return m_pos >= m_bytes.size(); }
    void clearAndReserve(size_t n);
    // Drops the bytes from position n on (the read position stays within).
    void truncate(size_t n)
    {
        if (n < m_bytes.size())
            m_bytes.resize(n);
        if (m_pos > m_bytes.size())
            m_pos = m_bytes.size();
    }
    size_t readPosition() const { return m_pos; }
    const uint8_t* data() const { return m_bytes.data(); }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

    // A reply buffer: frame bytes from offset 7 up to, not
    // including, the first byte with its top bit set; at most 2048 bytes.
    static TransferBuffer* fromReply(const unsigned char* frame, unsigned length);

private:
    std::vector<uint8_t> m_bytes;
    size_t m_pos = 0;
};

} // namespace tempolor
