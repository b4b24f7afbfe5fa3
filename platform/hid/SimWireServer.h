#pragma once
// The simulator's side of the wire, on descriptors (the simulators run on
// POSIX systems only).
#include "platform/hid/SimWire.h"

namespace platform::simwire {

// A listening socket at `address` (an old Unix socket file is replaced; TCP
// port 0 picks a free port). `bound` is the address clients use; -1 on
// failure.
int listenAt(const std::string& address, std::string& bound);
// A connection to `address`; -1 when nothing listens there.
int connectTo(const std::string& address);

bool sendMessage(int fd, std::uint8_t code, const void* body, std::size_t length);
// Waits at most timeoutMs (negative: without limit) for a whole message; a
// signalled canceller ends the wait early.
RecvResult recvMessage(int fd, Message& out, int timeoutMs, const Canceller* cancel = nullptr);

// The canceller's descriptor, readable while it is signalled.
int cancellerFd(const Canceller& cancel);

} // namespace platform::simwire
