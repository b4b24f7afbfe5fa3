#include "online/NodeArena.h"

#include "online/JsonNode.h"

#include <cstdlib>
#include <new>

NodeArena::NodeArena(size_t blockSize) : blockSize_(blockSize) {}

NodeArena::~NodeArena() { release(); }

void* NodeArena::allocate(size_t bytes, size_t alignment) {
    if (newest_) {
        size_t offset = (newest_->used + alignment - 1) & ~(alignment - 1);
        if (offset + bytes <= newest_->size) {
            newest_->used = offset + bytes;
            return newest_->start + offset;
        }
    }
    const size_t header = (sizeof(BlockHeader) + alignment - 1) & ~(alignment - 1);
    size_t size = header + bytes;
    if (size < blockSize_) size = blockSize_;
    char* memory = static_cast<char*>(std::malloc(size));
    if (!memory) return nullptr;
    auto* block = new (memory) BlockHeader{size, header + bytes, memory, newest_};
    newest_ = block;
    return memory + header;
}

JsonNode* NodeArena::takeNode() {
    void* memory = allocate(sizeof(JsonNode), alignof(JsonNode));
    return memory ? new (memory) JsonNode() : nullptr;
}

void NodeArena::release() {
    while (newest_) {
        BlockHeader* older = newest_->next;
        std::free(newest_->start);
        newest_ = older;
    }
}

size_t NodeArena::blockCount() const {
    size_t count = 0;
    for (const BlockHeader* b = newest_; b; b = b->next) ++count;
    return count;
}
