/*
 * Converts settings between RegData, a map of case-insensitively keyed registry keys and typed
 * values, and the text of a registry export file. formatRegFile writes a fixed header, then one
 * bracketed HKEY_CURRENT_USER section per key and one quoted name=value line per value.
 * parseRegFile reads that text back line by line and refuses the whole input at the first line it
 * cannot read. escapeText and readQuoted undo each other for the only two escapes used, backslash
 * and double quote. lowerAscii builds the map keys shared by find, set and remove, so lookups
 * ignore letter case.
 */
#include "platform/settings/RegFile.h"

#include <cctype>
#include <cstdio>

namespace platform {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
constexpr std::string_view kRoot = "HKEY_CURRENT_USER\\";

// Prefixes each backslash and each double quote with a backslash; every other byte, line breaks
// included, is copied as it is.
std::string escapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\\' || c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// Reads a quoted text starting at text[pos] == '"'; pos ends after the
// closing quote.
std::optional<std::string> readQuoted(std::string_view text, std::size_t& pos)
{
    // Anything but an opening quote at pos is refused without moving pos.
    if (pos >= text.size() || text[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        // After a backslash only another backslash or a quote may follow; any other escape, or a
        // backslash as the last character, makes the whole text unreadable.
        if (c == '\\') {
            if (++pos >= text.size())
                return std::nullopt;
            c = text[pos];
            if (c != '\\' && c != '"')
                return std::nullopt;
        }
        out.push_back(c);
    }
    // Reaching the end without a closing quote fails.
    return std::nullopt;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<RegValue> readValue(std::string_view text)
{
    RegValue value;
    // A dword needs exactly eight hex digits, most significant first: 00000010 gives 16 and
    // deadbeef gives 0xDEADBEEF.
    if (text.starts_with("dword:")) {
        std::string_view digits = text.substr(6);
        if (digits.size() != 8)
            return std::nullopt;
        std::uint32_t v = 0;
        for (char c : digits) {
            int d = hexDigit(c);
            if (d < 0)
                return std::nullopt;
            v = (v << 4) | static_cast<std::uint32_t>(d);
        }
        value.type = RegValue::Type::Dword;
        value.dword = v;
        return value;
    }
    // Binary is pairs of hex digits joined by single commas, and no pairs is an empty value. For
    // 00,7f the loop reads 00, steps over the comma, reads 7f and stops at the end. An odd length
    // such as 0, or a trailing comma as in 00, is refused.
    if (text.starts_with("hex:")) {
        value.type = RegValue::Type::Binary;
        std::string_view rest = text.substr(4);
        std::size_t i = 0;
        while (i < rest.size()) {
            if (i + 2 > rest.size())
                return std::nullopt;
            int hi = hexDigit(rest[i]), lo = hexDigit(rest[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            value.bytes.push_back(static_cast<std::uint8_t>(hi << 4 | lo));
            i += 2;
            if (i < rest.size()) {
                if (rest[i] != ',' || i + 1 == rest.size())
                    return std::nullopt;
                ++i;
            }
        }
        return value;
    }
    // A string value must be one quoted text that ends the line exactly; anything after the
    // closing quote is refused.
    if (text.starts_with("\"")) {
        std::size_t pos = 0;
        auto s = readQuoted(text, pos);
        if (!s || pos != text.size())
            return std::nullopt;
        value.type = RegValue::Type::String;
        value.text = std::move(*s);
        return value;
    }
    return std::nullopt;
}

} // namespace

std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

const RegValue* RegData::find(std::string_view key, std::string_view name) const
{
    auto k = keys.find(lowerAscii(key));
    if (k == keys.end())
        return nullptr;
    auto v = k->second.values.find(lowerAscii(name));
    return v == k->second.values.end() ? nullptr : &v->second.second;
}

void RegData::set(std::string_view key, std::string_view name, RegValue value)
{
    RegKey& k = keys[lowerAscii(key)];
    // An empty name means operator[] has just created the key, so the spelling given here is kept
    // for output; later calls in other letter case leave it unchanged.
    if (k.name.empty())
        k.name = std::string(key);
    auto& slot = k.values[lowerAscii(name)];
    if (slot.first.empty())
        slot.first = std::string(name);
    slot.second = std::move(value);
}

bool RegData::remove(std::string_view key, std::string_view name)
{
    auto k = keys.find(lowerAscii(key));
    if (k == keys.end())
        return false;
    bool removed = k->second.values.erase(lowerAscii(name)) > 0;
    // A key left with no values is dropped, so no empty section is written for it; this happens
    // even when the name was not found.
    if (k->second.values.empty())
        keys.erase(k);
    return removed;
}

std::string formatRegFile(const RegData& data)
{
    std::string out(kHeader);
    out += "\n";
    // Keys come out in the order of their lower-cased paths, and values likewise, so the same data
    // always gives the same text.
    for (const auto& [lower, key] : data.keys) {
        out += "\n[";
        out += kRoot;
        out += key.name;
        out += "]\n";
        for (const auto& [lowerName, entry] : key.values) {
            const auto& [name, value] = entry;
            out += '"';
            out += escapeText(name);
            out += "\"=";
            switch (value.type) {
            case RegValue::Type::Dword: {
                char buf[16];
                // Eight zero-padded lower-case hex digits, the exact form readValue accepts; 16
                // bytes hold the 14 characters and the terminating zero.
                std::snprintf(buf, sizeof buf, "dword:%08x", value.dword);
                out += buf;
                break;
            }
            case RegValue::Type::String:
                out += '"';
                out += escapeText(value.text);
                out += '"';
                break;
            case RegValue::Type::Binary: {
                out += "hex:";
                static const char* digits = "0123456789abcdef";
                // Each byte becomes two digits, high nibble first, with commas between the pairs
                // and none after: 0x7F gives 7f, and no bytes give a bare hex:.
                for (std::size_t i = 0; i < value.bytes.size(); ++i) {
                    if (i)
                        out += ',';
                    out += digits[value.bytes[i] >> 4];
                    out += digits[value.bytes[i] & 15];
                }
                break;
            }
            }
            out += '\n';
        }
    }
    return out;
}

std::optional<RegData> parseRegFile(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    RegData data;
    RegKey* current = nullptr;
    bool sawHeader = false;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The first line after an optional byte order mark must be the header exactly. An empty
        // input never sets sawHeader and is refused after the loop.
        if (!sawHeader) {
            if (line != kHeader)
                return std::nullopt;
            sawHeader = true;
            continue;
        }
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return std::nullopt;
            // Sections outside HKEY_CURRENT_USER, and the bare root with no path under it, are
            // refused.
            std::string_view path = line.substr(1, line.size() - 2);
            if (!path.starts_with(kRoot) || path.size() == kRoot.size())
                return std::nullopt;
            path.remove_prefix(kRoot.size());
            // A section seen again, in any case, adds to the same key; the key exists even if no
            // value follows it.
            RegKey& k = data.keys[lowerAscii(path)];
            if (k.name.empty())
                k.name = std::string(path);
            current = &k;
            continue;
        }
        if (!current)
            return std::nullopt;
        std::size_t pos = 0;
        auto name = readQuoted(line, pos);
        if (!name || pos >= line.size() || line[pos] != '=')
            return std::nullopt;
        auto value = readValue(line.substr(pos + 1));
        if (!value)
            return std::nullopt;
        // A name repeated within a key keeps the last value and the last spelling, whereas set
        // keeps the first spelling.
        auto& slot = current->values[lowerAscii(*name)];
        slot.first = *name;
        slot.second = std::move(*value);
    }
    if (!sawHeader)
        return std::nullopt;
    return data;
}

} // namespace platform
