#include "platform/paths/DurableFile.h"
#include "platform/paths/Win32Errors.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

// A name beside the target that no other writer uses: the process and a
// counter.
std::string temporaryNameFor(const std::string& path)
{
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(counter++);
}

} // namespace

// Windows has no handle on a folder to flush; MoveFileEx with
// MOVEFILE_WRITE_THROUGH returns only once the rename is on the disk.
int syncFolderOf(const std::string&)
{
    return 0;
}

int replaceFileDurably(const std::string& path, std::string_view contents, mode_t)
{
    const std::string temporary = temporaryNameFor(path);
    HANDLE file =
        ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return errnoFromWin32(::GetLastError());
    DWORD error = ERROR_SUCCESS;
    std::size_t done = 0;
    while (!error && done < contents.size()) {
        DWORD n = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 30));
        if (!::WriteFile(file, contents.data() + done, want, &n, nullptr))
            error = ::GetLastError();
        done += n;
    }
    if (!error && !::FlushFileBuffers(file))
        error = ::GetLastError();
    if (!::CloseHandle(file) && !error)
        error = ::GetLastError();
    if (!error && !::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = ::GetLastError();
    if (error) {
        ::DeleteFileA(temporary.c_str());
        return errnoFromWin32(error);
    }
    return 0;
}

} // namespace platform
