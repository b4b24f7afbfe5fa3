#pragma once
// How ports are listed: a port lists as its client's name when that
// client has only one port in that direction, otherwise as client:port,
// without ALSA's numeric "client:port" suffix.
#include <string>
#include <vector>

namespace tempolor::midi {

// raw: the names RtMidi reports ("client:port" for JACK; "client:port
// 20:0" for ALSA). Entries left empty stay empty.
std::vector<std::string> listedPortNames(const std::vector<std::string>& raw);

} // namespace tempolor::midi
