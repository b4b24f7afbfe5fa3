/*
 * Takes a machine-wide claim on Linux by binding a stream socket to an abstract Unix address built
 * from the name. A bind refused with EADDRINUSE means another process holds it.
 */
#include "platform/instance/ExclusiveClaim.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

ExclusiveClaim::Outcome ExclusiveClaim::take(const std::string& name, std::unique_ptr<ExclusiveClaim>& claim,
                                             std::string& error)
{
    claim.reset();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract: a leading zero byte, then the name (cut to what fits).
    const std::string abstractName = "qz-claim-" + name;
    // The name is cut to fit sun_path after the leading zero byte, so two long names that share a
    // prefix map to the same claim.
    const std::size_t length = std::min(abstractName.size(), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, abstractName.data(), length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return Outcome::Failed;
    }
    // The length counts only the zero byte and the name. An abstract name is not NUL-terminated,
    // so any padding would become part of the name.
    const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), size) != 0) {
        const int reason = errno;
        ::close(fd);
        if (reason == EADDRINUSE)
            return Outcome::HeldElsewhere;
        error = std::string("bind: ") + std::strerror(reason);
        return Outcome::Failed;
    }
    // The claim owns the bound descriptor, and its destructor closes it.
    claim.reset(new ExclusiveClaim(fd));
    return Outcome::Taken;
}

ExclusiveClaim::~ExclusiveClaim()
{
    ::close(static_cast<int>(m_handle));
}

} // namespace platform
