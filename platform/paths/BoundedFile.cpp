#include "platform/paths/BoundedFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(static_cast<std::size_t>(info.st_size) + 1, limit + 1));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > limit)
                return BoundedRead::TooLarge;
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, 1)));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return BoundedRead::CannotOpen;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        if (done >= magic.size() && !magic.empty() && std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
            bytes.resize(done);
            out = std::move(bytes);
            return BoundedRead::OtherKind;
        }
    }
    if (done > limit)
        return BoundedRead::TooLarge;
    bytes.resize(done);
    out = std::move(bytes);
    return BoundedRead::Ok;
}

} // namespace platform
