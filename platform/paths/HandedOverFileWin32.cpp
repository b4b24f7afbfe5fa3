// The handed-over file on Windows: the file is held open without sharing
// for writing (a later start of the writer, which asks for the file alone,
// sees it in use), and the starter is watched through a handle on its
// process.
#include "platform/paths/HandedOverFile.h"
#include "platform/paths/Win32Errors.h"

#include <windows.h>

#include <tlhelp32.h>

namespace platform {
namespace {

// Volume serial and the 64-bit file index stand for device and inode. The last-write FILETIME's
// high and low halves are stored in changedSeconds and changedNanoseconds as they are, so
// Identity's == also compares the write time. Folders are refused.
bool identityOf(HANDLE file, HandedOverFile::Identity& identity)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.changedSeconds = info.ftLastWriteTime.dwHighDateTime;
    identity.changedNanoseconds = info.ftLastWriteTime.dwLowDateTime;
    return true;
}

// Asks for read access only, and `share` sets what other handles may do meanwhile.
// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, not its target, and FILE_FLAG_BACKUP_SEMANTICS
// lets a folder open, so both reach the checks made after opening.
HANDLE openShared(const std::string& path, DWORD share)
{
    return ::CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Gives the creation time as one 64-bit count of 100 ns ticks, or 0 when it cannot be read.
std::uint64_t creationOf(HANDLE process)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

// A handle on the process that started this one; null when it has ended
// (or its id already names a younger process).
HANDLE openStarter()
{
    DWORD parent = 0;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return nullptr;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32First(snapshot, &entry); more; more = ::Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == ::GetCurrentProcessId()) {
            parent = entry.th32ParentProcessID;
            break;
        }
    ::CloseHandle(snapshot);
    if (parent == 0)
        return nullptr;
    HANDLE starter = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    // A process id is reused once its process ends. A process created after this one cannot have
    // started it, so its handle is dropped and the starter counts as ended.
    if (starter && creationOf(starter) > creationOf(::GetCurrentProcess())) {
        ::CloseHandle(starter);
        return nullptr;
    }
    return starter;
}

} // namespace

std::optional<HandedOverFile> HandedOverFile::take(const std::string& path, const std::string& expected)
{
    if (path.empty())
        return std::nullopt;
    HANDLE starter = openStarter();
    // Others may read it; only this process deletes it, at its end.
    HANDLE file = openShared(path, FILE_SHARE_READ | FILE_SHARE_DELETE);
    // Opened with every sharing flag, so this open does not clash with `file` when both name the
    // same file. Only device and inode are compared here, not the write time.
    HANDLE known = openShared(expected, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    Identity given{}, wanted{};
    const bool same = file != INVALID_HANDLE_VALUE && known != INVALID_HANDLE_VALUE && identityOf(file, given) &&
                      identityOf(known, wanted) && given.device == wanted.device && given.inode == wanted.inode;
    if (known != INVALID_HANDLE_VALUE)
        ::CloseHandle(known);
    if (!same) {
        if (file != INVALID_HANDLE_VALUE)
            ::CloseHandle(file);
        if (starter)
            ::CloseHandle(starter);
        return std::nullopt;
    }
    // `file` stays open as m_lock. Its read access, shared only for reading and deletion, is what
    // a later open that shares nothing but deletion collides with.
    return HandedOverFile(path, given, reinterpret_cast<std::intptr_t>(starter), reinterpret_cast<std::intptr_t>(file));
}

HandedOverFile::~HandedOverFile()
{
    if (m_lock != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_lock));
    // A moved-from object keeps m_starter but has m_lock -1, so only the object that still owns
    // the file closes the starter handle.
    if (m_lock != -1 && m_starter)
        ::CloseHandle(reinterpret_cast<HANDLE>(m_starter));
}

int HandedOverFile::removeIfStarterEnded() const
{
    HANDLE starter = reinterpret_cast<HANDLE>(m_starter);
    // A zero timeout only polls, and WAIT_TIMEOUT means the starter still runs. A null starter
    // counts as ended.
    if (starter && ::WaitForSingleObject(starter, 0) == WAIT_TIMEOUT)
        return ECHILD;
    HANDLE now = openShared(m_path, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (now == INVALID_HANDLE_VALUE)
        return errnoFromWin32(::GetLastError());
    Identity identity{};
    // The write time is compared too, so a new file given the same index, or this one rewritten,
    // gives ESTALE.
    const bool same = identityOf(now, identity) && identity == m_identity;
    ::CloseHandle(now);
    if (!same)
        return ESTALE;
    if (!::DeleteFileA(m_path.c_str()))
        return errnoFromWin32(::GetLastError());
    return 0;
}

int HandedOverFile::removeIfLeftBehind(const std::string& path, std::chrono::seconds quiet)
{
    // Asking for the file alone fails while a taker holds it open.
    HANDLE file = openShared(path, FILE_SHARE_DELETE);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // A sharing violation becomes EBUSY rather than the EACCES that errnoFromWin32 gives, so a
        // held file is told apart from a forbidden one.
        return error == ERROR_SHARING_VIOLATION ? EBUSY : errnoFromWin32(error);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = ::GetFileInformationByHandle(file, &info) &&
                         !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    FILETIME nowTime{};
    ::GetSystemTimeAsFileTime(&nowTime);
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    constexpr std::uint64_t kTicksPerSecond = 10'000'000; // FILETIME counts 100 ns
    // The age is measured in 100 ns ticks. With quiet 60 s the bound is 600,000,000, so a file
    // written 30 s ago (300,000,000) gives EAGAIN. With quiet 0 no age is below the bound.
    const bool recent = regular && ticks(nowTime) - ticks(info.ftLastWriteTime) <
                                       static_cast<std::uint64_t>(quiet.count()) * kTicksPerSecond;
    int result = 0;
    if (!regular)
        result = ESTALE;
    else if (recent)
        result = EAGAIN;
    else if (!::DeleteFileA(path.c_str()))
        result = errnoFromWin32(::GetLastError());
    ::CloseHandle(file);
    return result;
}

} // namespace platform
