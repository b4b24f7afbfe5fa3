#pragma once

#include "online/JsonNode.h"
#include <cstddef>
#include <new>

namespace online {

struct JsonNode;

// Block allocator for JSON nodes: a singly linked list of heap blocks,
// newest first. Nodes are never freed one by one; release() (or the
// destructor) frees every block at once.
class NodeArena {
public:
    static constexpr size_t kDefaultBlockSize = 1024;

    explicit NodeArena(size_t blockSize = kDefaultBlockSize);
    ~NodeArena();
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;

    void setBlockSize(size_t blockSize) { m_blockSize = blockSize; }
    size_t blockSize() const { return m_blockSize; }
    // The most bytes of blocks the arena takes from the heap; once that is
    // reached, takeNode answers nullptr. 0 (the default) sets no limit.
    void setByteLimit(size_t bytes) { m_byteLimit = bytes; }
    // Bytes of the blocks taken so far.
    size_t bytesTaken() const { return m_bytesTaken; }

    // A default-constructed node, or nullptr when the heap is exhausted.
    JsonNode* takeNode();
    // The same, without the call when the newest block still has room.
    inline JsonNode* takeNodeFast();
    void release();

    size_t blockCount() const;

private:
    struct BlockHeader {
        size_t size;       // total bytes of the block, header included
        size_t used;       // bytes in use, header included
        char* start;       // first byte of the block
        BlockHeader* next; // next older block
    };

    void* allocate(size_t bytes, size_t alignment);

    size_t m_blockSize;
    size_t m_byteLimit = 0;
    size_t m_bytesTaken = 0;
    BlockHeader* m_newest = nullptr;
};

inline JsonNode* NodeArena::takeNodeFast()
{
    if (m_newest && m_newest->used + sizeof(JsonNode) <= m_newest->size) {
        // Nodes are the only thing taken, so `used` stays node-aligned.
        void* memory = m_newest->start + m_newest->used;
        m_newest->used += sizeof(JsonNode);
        return new (memory) JsonNode();
    }
    return takeNode();
}

} // namespace online
