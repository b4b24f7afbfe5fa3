#pragma once

#include <cstdint>

namespace online {

// One value of a parsed JSON document. Strings and names point into the
// caller's (modified) input buffer; nodes live in a NodeArena.
enum class JsonType : int32_t {
    Null = 0,
    Object = 1,
    Array = 2,
    String = 3,
    Integer = 4,
    Float = 5,
    Boolean = 6,
};

struct JsonNode {
    JsonNode* parent = nullptr;
    JsonNode* nextSibling = nullptr;
    JsonNode* firstChild = nullptr;
    JsonNode* lastChild = nullptr;
    const char* name = nullptr; // key text for a member of an object
    union {
        char* stringValue;
        int32_t intValue;
        float floatValue;
    };
    JsonType type = JsonType::Null;

    JsonNode() : stringValue(nullptr) {}

    // Linear walk over the direct children, as the reply reader needs.
    const JsonNode* child(const char* key, JsonType wanted) const;
    bool hasChildren() const { return firstChild != nullptr; }
};

} // namespace online
