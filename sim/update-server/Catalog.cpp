/*
 * Loads a catalog folder into a Catalog and turns it into the JSON reply for one device request.
 * loadCatalog reads catalog.txt line by line and acts on each line's first word; update lines go
 * through parseUpdate. Files named by update and picture lines are read once at load time and kept
 * as upper-case hex text. At request time, readRequestFields pulls the model and version out of
 * the body by text search, updateApplies filters the updates against them, and buildReply writes
 * the JSON by hand. Parse faults are rethrown by loadCatalog with the file path and line number in
 * front.
 */
#include "sim/update-server/Catalog.h"

#include "online/CJsonQuorvane.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

using namespace online;

namespace {

// Reads the whole file in binary and encodes each byte as two upper-case hex digits, high nibble
// first, so byte 0x3C becomes "3C" and an empty file gives "". Throws std::runtime_error naming
// the path if the file cannot be opened.
std::string fileAsHex(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// Strips spaces, tabs and carriage returns from both ends, and a string holding only those gives
// "". Stripping \r lets files with CRLF line endings parse like LF ones.
std::string trim(const std::string& s)
{
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// key=value tokens; "message=" takes the rest of the line.
void parseUpdate(const std::string& rest, const std::string& dir, CatalogUpdate& u)
{
    // Tokens split on whitespace, so no value except message can contain a space. Keys may repeat
    // and a later value overwrites an earlier one; file= reads its file again each time it
    // appears.
    std::istringstream words(rest);
    std::string word;
    bool haveType = false;
    while (words >> word) {
        const auto eq = word.find('=');
        if (eq == std::string::npos)
            throw std::runtime_error("expected key=value, got '" + word + "'");
        const std::string key = word.substr(0, eq);
        std::string value = word.substr(eq + 1);
        // message must come last: the part of this token after '=' plus the rest of the stream
        // become the message, and the loop ends, so any key=value after it is message text. Inner
        // spacing is kept: for message=Hello  there, value is "Hello", tail is "  there", and the
        // message is "Hello  there".
        if (key == "message") {
            std::string tail;
            std::getline(words, tail);
            u.message = trim(value + tail);
            break;
        }
        if (key == "model") {
            u.model = value;
        } else if (key == "firmware") {
            u.versionRule = value;
        } else if (key == "type") {
            // The catalog spells this type with a hyphen because a space would split the token; it
            // is stored with the space the reply carries.
            if (value == "tempo-map")
                value = "tempo map";
            if (value != "firmware" && value != "config" && value != "notice" && value != "tempo map")
                throw std::runtime_error("unknown update type '" + value + "'");
            u.type = value;
            haveType = true;
        } else if (key == "mandatory") {
            if (value != "0" && value != "1")
                throw std::runtime_error("mandatory must be 0 or 1");
            u.mandatory = value == "1";
        } else if (key == "file") {
            u.fileHex = fileAsHex(dir + "/" + value);
        } else if (key == "version") {
            // Sent as a JSON number; the client reads only numbers with a fraction.
            if (value.empty() || value.find_first_not_of("0123456789.eE+-") != std::string::npos ||
                value.find_first_of(".eE") == std::string::npos)
                throw std::runtime_error("version must be a number with a fraction, e.g. 1.3");
            // The check is by characters only: "1.3" and "2e0" pass, while "13" fails for lack of
            // a fraction mark. The text is kept as given and later written unquoted into the
            // reply.
            u.version = value;
        } else {
            throw std::runtime_error("unknown key '" + key + "'");
        }
    }
    // model and firmware get "*" from the caller before parsing, but type has no default, so every
    // update line must name one.
    if (!haveType)
        throw std::runtime_error("update without type=");
}

// Writes "key":"value" with the value escaped by appendJsonStringContent; the key is copied
// unescaped, so callers pass only plain literal keys.
void appendString(std::string& out, const char* key, const std::string& value)
{
    out += '"';
    out += key;
    out += "\":\"";
    appendJsonStringContent(out, value);
    out += '"';
}

} // namespace

Catalog loadCatalog(const std::string& directory)
{
    const std::string path = directory + "/catalog.txt";
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    Catalog catalog;
    std::string line;
    // number counts every line read, comments and blanks included, so error messages point at the
    // real line in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // The keyword runs up to the first space or tab. A line with no space gets an empty rest,
        // which for update still fails on the missing type.
        const auto space = line.find_first_of(" \t");
        const std::string keyword = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : trim(line.substr(space + 1));
        try {
            if (keyword == "update") {
                CatalogUpdate u;
                // Set before parsing so an update line without model= or firmware= matches every
                // device.
                u.model = "*";
                u.versionRule = "*";
                parseUpdate(rest, directory, u);
                catalog.updates.push_back(std::move(u));
            } else if (keyword == "help") {
                // The URL is the last whitespace-separated word and the label is everything before
                // it, so labels may hold spaces but URLs may not: "User manual /help/manual" gives
                // the label "User manual".
                const auto sep = rest.find_last_of(" \t");
                if (sep == std::string::npos)
                    throw std::runtime_error("help needs a label and a URL");
                catalog.helpLinks.push_back({trim(rest.substr(0, sep)), rest.substr(sep + 1)});
            } else if (keyword == "picture") {
                std::istringstream words(rest);
                std::string which, file;
                words >> which >> file;
                // The file is read before which is checked, so an unreadable file is reported even
                // when the picture name is also wrong; a later picture line for the same name
                // replaces the earlier one.
                std::string hex = fileAsHex(directory + "/" + file);
                if (which == "model")
                    catalog.modelImageHex = hex;
                else if (which == "logo")
                    catalog.logoImageHex = hex;
                else if (which == "status")
                    catalog.statusImageHex = hex;
                else
                    throw std::runtime_error("picture must be model, logo or status");
            } else if (keyword == "status") {
                catalog.statusMessage = rest;
            } else if (keyword == "requestURL") {
                catalog.requestURL = rest;
            } else if (keyword == "closeURL") {
                catalog.closeURL = rest;
            } else {
                throw std::runtime_error("unknown keyword '" + keyword + "'");
            }
        } catch (const std::runtime_error& e) {
            // Wraps any fault from this line, including those from parseUpdate and fileAsHex, as
            // "PATH:LINE: reason", for example "dir/catalog.txt:2: unknown update type 'upgrade'".
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + e.what());
        }
    }
    return catalog;
}

RequestFields readRequestFields(const std::string& body)
{
    RequestFields fields;
    // modelID is written bare (it may begin with zeros), so it is read as text.
    auto raw = [&](const std::string& key) -> std::string {
        // Finds the first "key": anywhere in the body, with no whitespace allowed before the colon
        // and no regard to nesting, and gives "" when it is absent.
        const std::string quoted = "\"" + key + "\":";
        auto at = body.find(quoted);
        if (at == std::string::npos)
            return "";
        at += quoted.size();
        // A quoted value runs to the next quote and is not unescaped; an unclosed quote gives "".
        if (at < body.size() && body[at] == '"') {
            const auto close = body.find('"', at + 1);
            return close == std::string::npos ? "" : body.substr(at + 1, close - at - 1);
        }
        // A bare value runs to the next comma or closing brace and is trimmed, so "modelID":0003}
        // gives "0003" with its leading zeros kept.
        const auto stop = body.find_first_of(",}", at);
        return trim(body.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
    };
    fields.model = raw("modelID");
    fields.version = raw("version");
    return fields;
}

bool updateApplies(const CatalogUpdate& update, const RequestFields& request)
{
    if (update.model != "*" && update.model != request.model)
        return false;
    const std::string& rule = update.versionRule;
    if (rule == "*")
        return true;
    if (!rule.empty() && rule[0] == '<') {
        // Six hex digits compare in version order as texts of equal length.
        const std::string bound = rule.substr(1);
        // Lengths must match for text order to mean version order: "010200" < "010300" holds,
        // while a request version of another length never matches.
        return request.version.size() == bound.size() && request.version < bound;
    }
    // Any other rule, an empty one included, must equal the request version exactly.
    return rule == request.version;
}

std::string buildReply(const Catalog& catalog, const RequestFields& request)
{
    std::string out = "{";
    out += "\"updates\":[";
    bool first = true;
    // Updates keep catalog order, and first tracks whether a comma is needed before the next
    // object.
    for (const CatalogUpdate& u : catalog.updates) {
        if (!updateApplies(u, request))
            continue;
        if (!first)
            out += ',';
        first = false;
        out += '{';
        appendString(out, "type", u.type);
        out += ',';
        // mandatory is sent as the string "1" or "0", not as a JSON boolean.
        appendString(out, "mandatory", u.mandatory ? "1" : "0");
        out += ',';
        appendString(out, "message", u.message);
        // version is written bare as a JSON number and left out when empty; fileData is always
        // present and is "" when no file= was given.
        if (!u.version.empty())
            out += ",\"version\":" + u.version;
        out += ",\"fileData\":\"" + u.fileHex + "\"}";
    }
    out += "],\"helpLinks\":[";
    for (size_t i = 0; i < catalog.helpLinks.size(); ++i) {
        if (i)
            out += ',';
        out += '{';
        appendString(out, "label", catalog.helpLinks[i].label);
        out += ',';
        appendString(out, "url", catalog.helpLinks[i].url);
        out += '}';
    }
    // The status object carries its own imageData; the top-level imageData after it holds the
    // model picture and logoData holds the logo, each "" when no picture line set it.
    out += "],\"status\":{";
    appendString(out, "message", catalog.statusMessage);
    out += ",\"imageData\":\"" + catalog.statusImageHex + "\"}";
    out += ",\"imageData\":\"" + catalog.modelImageHex + "\"";
    out += ",\"logoData\":\"" + catalog.logoImageHex + "\"";
    // requestURL and closeURL are written only when the catalog sets them.
    if (!catalog.requestURL.empty()) {
        out += ',';
        appendString(out, "requestURL", catalog.requestURL);
    }
    if (!catalog.closeURL.empty()) {
        out += ',';
        appendString(out, "closeURL", catalog.closeURL);
    }
    out += '}';
    return out;
}
