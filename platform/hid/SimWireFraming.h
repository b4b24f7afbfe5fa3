#pragma once
// The framing both socket backends share: a whole message from a reader of
// exact byte counts, and a message as one buffer to send.
#include "platform/hid/SimWire.h"

#include <chrono>
#include <functional>

namespace platform::simwire {

using Clock = std::chrono::steady_clock;

// Reads exactly `length` bytes before `deadline` (no deadline when
// `limited` is false).
using ExactReader =
    std::function<RecvResult(std::uint8_t* data, std::size_t length, Clock::time_point deadline, bool limited)>;

RecvResult receiveFramed(const ExactReader& readExact, Message& out, int timeoutMs);

// Header and body in one buffer; empty when the body is too long to send.
std::vector<std::uint8_t> frame(std::uint8_t code, const void* body, std::size_t length);

} // namespace platform::simwire
