/*
 * Reads a JSON text in place into a tree of JsonNodes taken from a NodeArena. ParseJson walks the
 * buffer once and keeps `top` as the open container. An opener appends a node and becomes `top`, a
 * closer returns to its parent, and strings, numbers and literals are appended as children. Inside
 * an object, a string with no pending name becomes the name that the next value takes. Strings are
 * unescaped over their own bytes. Numbers go through readInteger, or through readFloat when the
 * token holds a dot or exponent. Every fault goes through one lambda that fills the three error
 * outputs.
 */
#include "online/JsonReader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace online {

// Returns the first direct child that has both the wanted type and the key. A child with the right
// name but another type is passed over, and array elements (name null) never match.
const JsonNode* JsonNode::child(const char* key, JsonType wanted) const
{
    for (const JsonNode* c = firstChild; c; c = c->nextSibling) {
        if (c->type == wanted && c->name && std::strcmp(c->name, key) == 0)
            return c;
    }
    return nullptr;
}

namespace {

// Byte classes for the characters that end a number token.
struct TokenTables {
    // Indexed by byte value. Only whitespace, the comma, the two closers and the zero terminator
    // are set, so a number token is scanned up to one of them.
    bool endsNumber[256] = {};
    constexpr TokenTables()
    {
        for (unsigned char c : {' ', '\t', '\r', '\n', ',', ']', '}', '\0'})
            endsNumber[c] = true;
    }
};
constexpr TokenTables kTables;

bool isSpace(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// First byte in [p, end) that is a quotation mark, a backslash or below
// 0x20 (the terminating zero included); `end` when there is none.
const char* findStringSpecial(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // XOR with 0x80 maps unsigned 0..255 onto signed -128..127 and keeps their order, so the
    // signed compare against 0x20^0x80 (-96) finds the bytes below 0x20. For example, 0x1F becomes
    // -97 and hits, while 0x20 becomes -96 and does not.
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80));
    // Only whole 16-byte loads before `end` are made. The terminator lies at `end`, so no load
    // passes it, and the remaining tail goes to the byte loop below.
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
        // unsigned v < 0x20, done as a signed compare on bias-shifted bytes
        hit = _mm_or_si128(hit, _mm_cmplt_epi8(_mm_xor_si128(v, bias), limit));
        int mask = _mm_movemask_epi8(hit);
        // The lowest set bit of the mask is the first matching byte of the sixteen.
        if (mask)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    for (; p < end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20)
            return p;
    }
    return end;
}

char* writeUtf8(char* out, unsigned codepoint)
{
    if (codepoint < 0x80) {
        *out++ = static_cast<char>(codepoint);
    } else if (codepoint < 0x800) {
        *out++ = static_cast<char>(0xC0 | (codepoint >> 6));
        *out++ = static_cast<char>(0x80 | (codepoint & 0x3F));
    } else {
        *out++ = static_cast<char>(0xE0 | (codepoint >> 12));
        *out++ = static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (codepoint & 0x3F));
    }
    return out;
}

// Decimal integer with an optional sign and 32-bit wrap-around. Returns the
// position where reading stopped.
const char* readInteger(const char* p, int32_t& result)
{
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');
    // Digits accumulate unsigned, so overflow wraps instead of being undefined: "4294967297" gives
    // 1. For "-5", 0u - 5 is cast back to -5.
    uint32_t value = 0;
    // (*p - '0') cast to unsigned is below 10 only for '0'..'9'. Any other byte, the terminator
    // included, wraps to a large value and stops the loop.
    while (static_cast<unsigned>(*p - '0') < 10u)
        value = value * 10u + static_cast<uint32_t>(*p++ - '0');
    result = static_cast<int32_t>(negative ? 0u - value : value);
    return p;
}

// Single-precision decimal reader that rounds after every step.
const char* readFloat(const char* p, float& result)
{
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = (*p++ == '-');
    float value = 0.0f;
    while (static_cast<unsigned>(*p - '0') < 10u) {
        value = value * 10.0f;
        value = value + static_cast<float>(*p++ - '0');
    }
    if (*p == '.') {
        ++p;
        float step = 0.1f;
        while (static_cast<unsigned>(*p - '0') < 10u) {
            float digit = static_cast<float>(*p++ - '0');
            value = value + digit * step;
            step = step * 0.1f;
        }
    }
    if (negative)
        value = -value;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool negativeExponent = false;
        if (*p == '-' || *p == '+')
            negativeExponent = (*p++ == '-');
        // Saturating: past 10^45 the single-precision power is infinite
        // anyway, so a larger count changes nothing but the time taken.
        unsigned exponent = 0;
        while (static_cast<unsigned>(*p - '0') < 10u) {
            exponent = exponent * 10u + static_cast<unsigned>(*p++ - '0');
            if (exponent > 100000u)
                exponent = 100000u;
        }
        // The power is built by repeated multiplication. "2.5e1" reads 2, then 2 + 5 * 0.1f, then
        // exponent 1 gives power 10 and value 25. "1e-2" divides by 100 instead.
        if (exponent != 0) {
            float power = 1.0f;
            for (unsigned i = 0; i < exponent; ++i) {
                power = power * 10.0f;
                if (std::isinf(power))
                    break; // stays infinite
            }
            value = negativeExponent ? value / power : value * power;
        }
    }
    result = value;
    return p;
}

// Links the node as the last child of `top`. Keeping lastChild makes each append constant time and
// preserves document order.
void append(JsonNode* top, JsonNode* node)
{
    node->parent = top;
    if (top->lastChild) {
        top->lastChild->nextSibling = node;
    } else {
        top->firstChild = node;
    }
    top->lastChild = node;
}

} // namespace

JsonNode* ParseJson(char* source, char** errorPos, const char** errorDesc, int* errorLine, NodeArena& arena)
{
    JsonNode* root = nullptr;
    JsonNode* top = nullptr;
    char* name = nullptr;
    int escapedNewlines = 0;
    int depth = 0;
    // `end` is the terminator's position. The main loop stops there, and the string reader treats
    // it as the close of an unterminated string.
    char* const end = source + std::strlen(source);
    char* it = source;

    // Points the outputs at the fault and counts the line from the newline bytes between the fault
    // and the start. Unescaping \n writes newline bytes into the buffer, so each such escape read
    // so far is subtracted.
    auto fail = [&](char* at, const char* message) -> JsonNode* {
        *errorPos = at;
        *errorDesc = message;
        int line = 1 - escapedNewlines;
        for (char* c = at; c > source; --c) {
            if (*c == '\n')
                ++line;
        }
        *errorLine = line;
        return nullptr;
    };

    while (it < end) {
        if (*it == '"') { // strings are most tokens of a reply: no dispatch for them
            if (!top)
                return fail(it, json_errors::kUnexpectedCharacter);
            char* first = ++it;
            char* out = it;
            for (;;) {
                char* run = const_cast<char*>(findStringSpecial(it, end));
                // Before any escape, `out` equals `it` and the run is already in place. After one,
                // the run is moved back: byte by byte below 16 bytes, with memmove above.
                if (out != it) {
                    const size_t n = static_cast<size_t>(run - it);
                    if (n < 16) {
                        for (size_t i = 0; i < n; ++i)
                            out[i] = it[i];
                    } else {
                        std::memmove(out, it, n);
                    }
                }
                out += run - it;
                it = run;
                unsigned char c = static_cast<unsigned char>(*it);
                if (c == '"') {
                    *out = '\0';
                    ++it;
                    break;
                }
                if (it == end) { // no closing quote: the string ends with the text
                    *out = '\0';
                    break;
                }
                // Besides the backslash, only a control byte is left here, because
                // findStringSpecial stops at nothing else before `end`.
                if (c < 0x20)
                    return fail(first, json_errors::kControlCharacter);
                // backslash
                char* escape = it;
                // A backslash as the last byte meets the terminator here and fails as a bad
                // escape.
                switch (it[1]) {
                case '"':
                    *out++ = '"';
                    break;
                case '\\':
                    *out++ = '\\';
                    break;
                case '/':
                    *out++ = '/';
                    break;
                case 'b':
                    *out++ = '\b';
                    break;
                case 'f':
                    *out++ = '\f';
                    break;
                case 'n':
                    *out++ = '\n';
                    ++escapedNewlines;
                    break;
                case 'r':
                    *out++ = '\r';
                    break;
                case 't':
                    *out++ = '\t';
                    break;
                case 'u': {
                    unsigned codepoint = 0;
                    for (int i = 2; i < 6; ++i) {
                        int digit = hexDigit(static_cast<unsigned char>(escape[i]));
                        if (digit < 0)
                            return fail(escape, json_errors::kBadUnicode);
                        codepoint = codepoint * 16u + static_cast<unsigned>(digit);
                    }
                    out = writeUtf8(out, codepoint);
                    it += 4;
                    break;
                }
                default:
                    return fail(first, json_errors::kBadEscape);
                }
                it += 2;
            }
            // In an object, a string with no pending name is a key. Otherwise it is a value that
            // takes any pending name, so in an array or after a key it makes a String node.
            if (top->type == JsonType::Object && !name) {
                name = first;
            } else {
                JsonNode* node = arena.takeNodeFast();
                // first - 1 is the opening quote, so the error points at the start of the string.
                if (!node)
                    return fail(first - 1, json_errors::kOutOfMemory);
                node->type = JsonType::String;
                node->stringValue = first;
                node->name = name;
                name = nullptr;
                append(top, node);
            }
        } else {
            switch (*it) {
            case '{':
            case '[': {
                // With 64 containers open, another opener fails before it takes a node.
                if (depth == kMaxJsonNesting)
                    return fail(it, json_errors::kTooDeep);
                JsonNode* node = arena.takeNodeFast();
                if (!node)
                    return fail(it, json_errors::kOutOfMemory);
                node->type = *it == '{' ? JsonType::Object : JsonType::Array;
                node->name = name;
                name = nullptr;
                // The first container becomes the root. A value before any container fails,
                // because the value cases need `top`.
                if (top) {
                    append(top, node);
                } else {
                    root = node;
                }
                top = node;
                ++depth;
                ++it;
                break;
            }
            case '}':
            case ']': {
                JsonType wanted = *it == '}' ? JsonType::Object : JsonType::Array;
                // The closer must match the kind of the open container, so "[}" fails as a
                // mismatch.
                if (!top || top->type != wanted)
                    return fail(it, json_errors::kMismatch);
                top = top->parent;
                --depth;
                ++it;
                break;
            }
            case ',':
                if (!top)
                    return fail(it, json_errors::kUnexpectedCharacter);
                // A name that got no value before the comma belongs to nothing.
                name = nullptr;
                ++it;
                break;
            case ':':
                // A colon is accepted only inside an object. It changes no state, because the
                // pending name is already held from the key string.
                if (!top || top->type != JsonType::Object)
                    return fail(it, json_errors::kUnexpectedCharacter);
                ++it;
                break;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9': {
                if (!top)
                    return fail(it, json_errors::kUnexpectedCharacter);
                JsonNode* node = arena.takeNodeFast();
                if (!node)
                    return fail(it, json_errors::kOutOfMemory);
                node->name = name;
                name = nullptr;
                char* first = it;
                // Most numbers are plain integers: read one first and look at
                // the rest of the token only when it did not end there.
                int32_t integer = 0;
                it = const_cast<char*>(readInteger(first, integer));
                // A plain integer stops on a token end: "42," reads 42 and stops at the comma.
                // Otherwise the whole token is scanned to classify it.
                if (kTables.endsNumber[static_cast<unsigned char>(*it)]) {
                    node->type = JsonType::Integer;
                    node->intValue = integer;
                    append(top, node);
                    break;
                }
                bool isFloat = false;
                // `it` ends one past the last token byte, and the chosen reader must stop exactly
                // there. So "12ab" fails as a bad integer and "1.5x" as a bad float.
                for (char* c = first; !kTables.endsNumber[static_cast<unsigned char>(*c)]; ++c) {
                    if (*c == '.' || *c == 'e' || *c == 'E')
                        isFloat = true;
                    it = c + 1;
                }
                if (isFloat) {
                    node->type = JsonType::Float;
                    if (readFloat(first, node->floatValue) != it)
                        return fail(first, json_errors::kBadFloat);
                } else {
                    node->type = JsonType::Integer;
                    if (readInteger(first, node->intValue) != it)
                        return fail(first, json_errors::kBadInteger);
                }
                append(top, node);
                break;
            }
            case 't':
            case 'f':
            case 'n': {
                if (!top)
                    return fail(it, json_errors::kUnexpectedCharacter);
                JsonNode* node = arena.takeNodeFast();
                if (!node)
                    return fail(it, json_errors::kOutOfMemory);
                // The first letter alone decides nothing. Each literal is compared in full, and
                // anything else fails as an unknown identifier.
                if (std::strncmp(it, "true", 4) == 0) {
                    node->type = JsonType::Boolean;
                    node->intValue = 1;
                    it += 4;
                } else if (std::strncmp(it, "false", 5) == 0) {
                    node->type = JsonType::Boolean;
                    node->intValue = 0;
                    it += 5;
                } else if (std::strncmp(it, "null", 4) == 0) {
                    node->type = JsonType::Null;
                    it += 4;
                } else {
                    return fail(it, json_errors::kUnknownIdentifier);
                }
                node->name = name;
                name = nullptr;
                append(top, node);
                break;
            }
            default:
                return fail(it, json_errors::kUnexpectedCharacter);
            }
        }

        // The parse ends when the first container closes at top level and returns the root. Text
        // after it is not read.
        if (root && !top)
            return root;
        // Skips whitespace after each token. `top` is non-null from here on, because the return
        // above catches a closed root.
        while (isSpace(static_cast<unsigned char>(*it)))
            ++it;
        // Separators handled inline exactly as their own cases would, which
        // keeps the common member sequence off the dispatch table.
        if (*it == ':' && top->type == JsonType::Object) {
            ++it;
            while (isSpace(static_cast<unsigned char>(*it)))
                ++it;
        } else if (*it == ',') {
            // Same as the comma case: a pending name without a value is dropped.
            name = nullptr;
            ++it;
            while (isSpace(static_cast<unsigned char>(*it)))
                ++it;
        }
    }

    // The text ended with a container still open, which includes a string with no closing quote
    // inside one.
    if (top)
        return fail(it, json_errors::kNotClosed);
    // Reached with no container open only when the loop never ran, as for an empty text, so
    // nullptr returns and the error outputs are left untouched.
    return root;
}

} // namespace online
