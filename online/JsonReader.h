#pragma once

#include "online/JsonNode.h"
#include "online/NodeArena.h"

namespace online {

// Objects and arrays open at once, at most. The service's replies nest four
// deep; the limit keeps a hostile text from turning each of its bytes into
// an open container.
inline constexpr int kMaxJsonNesting = 64;

// Lenient in-place JSON reader. `source` must be writable and zero
// terminated; strings are unescaped where they stand and terminated with a
// zero byte, so the buffer must outlive the returned tree. Returns the root
// (an object or array) or nullptr. On an error the three outputs describe
// the first fault; an empty text returns nullptr without an error. A text
// nesting deeper than kMaxJsonNesting fails with kTooDeep; a node the arena
// refuses (its byte limit) fails with kOutOfMemory.
JsonNode* ParseJson(char* source, char** errorPos, const char** errorDesc, int* errorLine, NodeArena& arena);

namespace json_errors {
inline constexpr const char* kUnexpectedCharacter = "Unexpected character";
inline constexpr const char* kMismatch = "Mismatch closing brace/bracket";
inline constexpr const char* kControlCharacter = "Control characters not allowed in strings";
inline constexpr const char* kBadUnicode = "Bad unicode codepoint";
inline constexpr const char* kBadEscape = "Unrecognized escape sequence";
inline constexpr const char* kBadInteger = "Bad integer number";
inline constexpr const char* kBadFloat = "Bad float number";
inline constexpr const char* kUnknownIdentifier = "Unknown identifier";
inline constexpr const char* kNotClosed = "Not all objects/arrays have been properly closed";
inline constexpr const char* kOutOfMemory = "Out of memory";
inline constexpr const char* kTooDeep = "Objects/arrays nested too deep";
} // namespace json_errors

} // namespace online
