/*
 * Hands out memory from heap blocks linked newest first. allocate bumps the newest block's `used`
 * offset. Only when that block is full does it take a new block of at least the block size, with
 * its BlockHeader at the block's start. The byte limit is checked before each new block, and
 * release frees every block and clears the count.
 */
#include "online/NodeArena.h"

#include "online/JsonNode.h"

#include <cstdlib>
#include <new>

namespace online {

NodeArena::NodeArena(size_t blockSize) : m_blockSize(blockSize) {}

NodeArena::~NodeArena()
{
    release();
}

void* NodeArena::allocate(size_t bytes, size_t alignment)
{
    if (m_newest) {
        // Rounds up to the alignment, which must be a power of two: used 41 with alignment 8 gives
        // 48.
        size_t offset = (m_newest->used + alignment - 1) & ~(alignment - 1);
        if (offset + bytes <= m_newest->size) {
            m_newest->used = offset + bytes;
            return m_newest->start + offset;
        }
    }
    const size_t header = (sizeof(BlockHeader) + alignment - 1) & ~(alignment - 1);
    size_t size = header + bytes;
    if (size < m_blockSize)
        size = m_blockSize;
    // size > limit is tested first, so limit - size cannot wrap.
    if (m_byteLimit != 0 && (size > m_byteLimit || m_bytesTaken > m_byteLimit - size))
        return nullptr;
    char* memory = static_cast<char*>(std::malloc(size));
    if (!memory)
        return nullptr;
    m_bytesTaken += size;
    auto* block = new (memory) BlockHeader{size, header + bytes, memory, m_newest};
    m_newest = block;
    return memory + header;
}

JsonNode* NodeArena::takeNode()
{
    void* memory = allocate(sizeof(JsonNode), alignof(JsonNode));
    return memory ? new (memory) JsonNode() : nullptr;
}

void NodeArena::release()
{
    while (m_newest) {
        BlockHeader* older = m_newest->next;
        std::free(m_newest->start);
        m_newest = older;
    }
    m_bytesTaken = 0;
}

size_t NodeArena::blockCount() const
{
    size_t count = 0;
    for (const BlockHeader* b = m_newest; b; b = b->next)
        ++count;
    return count;
}

} // namespace online
