/*
 * Builds the request document's JSON text: the constructor fills fixed client identifiers,
 * appendJsonStringContent escapes one value, and writeText joins keys and values in a fixed order.
 */
#include "online/CJsonQuorvane.h"

namespace online {

CJsonQuorvane::CJsonQuorvane() : clientID("7406"), version("010200"), modelID("1"), UDID("0123456789ABCDEF01234567")
{
    // clientVersion becomes the eight characters 01000003: a 0, a 1, five 0s and a 3.
    clientVersion += '0';
    clientVersion += '1';
    clientVersion.append(5, '0');
    clientVersion += '3';
}

void appendJsonStringContent(std::string& out, const std::string& value)
{
    static constexpr char kHex[] = "0123456789abcdef";
    for (char ch : value) {
        // Compared as unsigned, so bytes 0x80 and above are copied unchanged; multi-byte UTF-8
        // passes through as is.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0x0F];
            } else {
                out += ch;
            }
        }
    }
}

namespace {
void appendQuoted(std::string& out, const char* key, const std::string& value)
{
    out += key;
    appendJsonStringContent(out, value);
    out += '"';
}
} // namespace

bool CJsonQuorvane::writeText(std::string& out) const
{
    out.clear();
    out.reserve(config.size() + userSettings.size() + 192);
    appendQuoted(out, "{\"config\":\"", config);
    appendQuoted(out, ",\"userSettings\":\"", userSettings);
    // clientID and modelID go in without quotes or escaping, so they must already hold valid JSON
    // number text.
    out += ",\"clientID\":";
    out += clientID;
    appendQuoted(out, ",\"clientVersion\":\"", clientVersion);
    appendQuoted(out, ",\"version\":\"", version);
    out += ",\"modelID\":";
    out += modelID;
    if (!username.empty() && !password.empty()) {
        appendQuoted(out, ",\"username\":\"", username);
        appendQuoted(out, ",\"password\":\"", password);
    }
    appendQuoted(out, ",\"UDID\":\"", UDID);
    out += '}';
    return true;
}

} // namespace online
