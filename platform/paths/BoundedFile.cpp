/*
 * Opens the path without blocking and refuses non-regular files and oversized files using fstat on
 * that same descriptor. It then hands a retrying read callback to readBounded. The Descriptor
 * guard closes the file on every return.
 */
#include "platform/paths/BoundedFile.h"

#include "platform/paths/BoundedReadLoop.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

BoundedRead readBoundedFile(const std::string& path, std::size_t limit, std::span<const std::uint8_t> magic,
                            std::vector<std::uint8_t>& out)
{
    out.clear();
    // O_NONBLOCK keeps open from waiting for a writer on a FIFO; O_NOCTTY keeps a terminal from
    // becoming the controlling terminal.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return BoundedRead::CannotOpen;
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        return BoundedRead::CannotOpen;
    if (!S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode) ? BoundedRead::CannotOpen : BoundedRead::NotARegularFile;
    if (static_cast<std::uint64_t>(info.st_size) > limit)
        return BoundedRead::TooLarge;
    return readBounded(
        [&file](std::uint8_t* buffer, std::size_t size) -> long long {
            for (;;) {
                const ssize_t n = ::read(file.get(), buffer, size);
                // Only EINTR is retried; any other failure returns -1, which readBounded turns
                // into CannotOpen.
                if (n >= 0 || errno != EINTR)
                    return n;
            }
        },
        static_cast<std::size_t>(info.st_size), limit, magic, out);
}

} // namespace platform
