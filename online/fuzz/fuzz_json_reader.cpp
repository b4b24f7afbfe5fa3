// Feeds arbitrary bytes to the in-place JSON reader and checks the shape of
// whatever it returns.
#include "online/JsonReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace online;

namespace {
// The parser must point names and string values into the input buffer itself, and every first
// child must link back to its parent. Only first children are checked for that link.
void checkTree(const JsonNode* node, const char* begin, const char* end)
{
    // Iterative walk over the parent links (inputs may nest deeply).
    const JsonNode* root = node;
    while (node) {
        // The range includes the terminating zero added below, since an empty string may point at
        // it.
        if (node->name && (node->name < begin || node->name >= end))
            std::abort();
        if (node->type == JsonType::String && (node->stringValue < begin || node->stringValue >= end))
            std::abort();
        if (node->firstChild) {
            if (node->firstChild->parent != node)
                std::abort();
            node = node->firstChild;
            continue;
        }
        // Same climb as the reply reader's walk: go up until a node has a next sibling, and stop
        // on reaching the root.
        while (node != root && !node->nextSibling)
            node = node->parent;
        if (node == root)
            break;
        node = node->nextSibling;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser writes into its input and needs a terminating zero, so the bytes are copied and
    // one zero is appended.
    std::vector<char> buffer(data, data + size);
    buffer.push_back('\0');
    NodeArena arena(1024);
    char* errorPos = nullptr;
    const char* errorDesc = nullptr;
    int errorLine = 0;
    JsonNode* root = ParseJson(buffer.data(), &errorPos, &errorDesc, &errorLine, arena);
    if (root) {
        // A successful parse must give a container at the top, never a bare value.
        if (root->type != JsonType::Object && root->type != JsonType::Array)
            std::abort();
        checkTree(root, buffer.data(), buffer.data() + buffer.size());
    } else if (errorDesc) {
        // An error position may equal the end of the input (the added zero), but never lie outside
        // the buffer.
        if (errorPos < buffer.data() || errorPos > buffer.data() + size)
            std::abort();
    }
    return 0;
}
