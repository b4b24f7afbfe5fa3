#include "platform/paths/BoundedFile.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace platform {

BoundedRead readBoundedFile(const std::string& path, std::size_t limit, std::span<const std::uint8_t> magic,
                            std::vector<std::uint8_t>& out)
{
    out.clear();
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return BoundedRead::CannotOpen;
    struct Closer {
        HANDLE h;
        ~Closer() { ::CloseHandle(h); }
    } closer{file};
    // A pipe or a device is refused before any read (a read could wait for
    // a writer); a folder cannot be opened this way at all.
    if (::GetFileType(file) != FILE_TYPE_DISK)
        return BoundedRead::NotARegularFile;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file, &size))
        return BoundedRead::CannotOpen;
    if (static_cast<std::uint64_t>(size.QuadPart) > limit)
        return BoundedRead::TooLarge;
    std::vector<std::uint8_t> bytes(std::min<std::size_t>(static_cast<std::size_t>(size.QuadPart) + 1, limit + 1));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (done > limit)
                return BoundedRead::TooLarge;
            bytes.resize(std::min(limit + 1, std::max<std::size_t>(done * 2, 1)));
        }
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!::ReadFile(file, bytes.data() + done, want, &n, nullptr))
            return BoundedRead::CannotOpen;
        if (n == 0)
            break;
        done += n;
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
