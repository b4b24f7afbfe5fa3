/*
 * Turns RtMidi's raw port names into listed names. Each raw name first loses a trailing ALSA "
 * N:M" number pair. It is then shortened to its client part, the text before the first colon, when
 * that client has exactly one non-empty port in the list.
 */
#include "tempolor/midi/PortNames.h"

#include <cctype>
#include <map>

namespace tempolor::midi {
namespace {

bool allDigits(const std::string& s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Drops a trailing " N:M" (ALSA client and port numbers).
std::string withoutAlsaSuffix(const std::string& name)
{
    const auto space = name.rfind(' ');
    if (space == std::string::npos)
        return name;
    const std::string tail = name.substr(space + 1);
    const auto colon = tail.find(':');
    // Both sides of the colon must be non-empty digit runs, so in "Weird:Port x:1" the tail "x:1"
    // stays because "x" is not a digit.
    if (colon == std::string::npos || !allDigits(tail.substr(0, colon)) || !allDigits(tail.substr(colon + 1)))
        return name;
    return name.substr(0, space);
}

} // namespace

std::vector<std::string> listedPortNames(const std::vector<std::string>& raw)
{
    std::vector<std::string> full;
    std::vector<std::string> clients;
    std::map<std::string, int> perClient;
    for (const std::string& r : raw) {
        const std::string name = withoutAlsaSuffix(r);
        full.push_back(name);
        const auto colon = name.find(':');
        clients.push_back(colon == std::string::npos ? name : name.substr(0, colon));
        // Empty names are not counted, so they never make a client look shared; they are listed as
        // empty below.
        if (!name.empty())
            ++perClient[clients.back()];
    }
    std::vector<std::string> out;
    for (size_t i = 0; i < full.size(); ++i) {
        if (full[i].empty())
            out.emplace_back();
        else if (perClient[clients[i]] == 1)
            out.push_back(clients[i]);
        else
            out.push_back(full[i]);
    }
    return out;
}

} // namespace tempolor::midi
