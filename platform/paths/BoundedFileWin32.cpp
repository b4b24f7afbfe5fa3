#include "platform/paths/BoundedFile.h"
#include "platform/paths/BoundedReadLoop.h"

#include <windows.h>

#include <algorithm>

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
    return readBounded(
        [file](std::uint8_t* buffer, std::size_t size) -> long long {
            DWORD n = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            return ::ReadFile(file, buffer, want, &n, nullptr) ? static_cast<long long>(n) : -1;
        },
        static_cast<std::size_t>(size.QuadPart), limit, magic, out);
}

} // namespace platform
