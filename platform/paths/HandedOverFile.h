#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace platform {

// A file that the process which started this one wrote for it and removes
// once this process has ended (a firmware image handed to the updater).
// When that process is gone first, nobody else would remove the file: this
// process does, at its own end, and only when the path still holds the very
// file it was started with. While taken, the file carries a shared lock
// (flock), which tells a later start of the writer that it is still in use.
class HandedOverFile {
public:
    // Notes `path` when it is the same file as `expected` (both name an
    // existing regular file with the same device and inode), together with
    // the process that started this one, and locks it. None otherwise: a
    // file given from anywhere else is never removed.
    static std::optional<HandedOverFile> take(const std::string& path, const std::string& expected);

    // Removes the file when the starter has ended (this process has been
    // handed to another parent) and the path still holds the file noted.
    // Returns 0 when removed, ECHILD while the starter runs, ENOENT when the
    // file is gone, ESTALE when the path holds another file, or the errno of
    // the removal.
    int removeIfStarterEnded() const;

    // For the writer at its start: removes a file left behind at `path` by
    // an earlier run, unless a process has it taken (EBUSY) or it was
    // written less than `quiet` ago (EAGAIN: a handoff may be writing it now, its
    // updater not started yet). Returns 0 when removed, ENOENT when there
    // is none, ESTALE when the path names no regular file, or errno.
    static int removeIfLeftBehind(const std::string& path, std::chrono::seconds quiet);

    const std::string& path() const { return m_path; }

    // Device and inode, and the time of the inode's last change: a removed
    // file's inode number is soon given to a new file.
    struct Identity {
        unsigned long long device, inode;
        long long changedSeconds, changedNanoseconds;
        bool operator==(const Identity&) const = default;
    };

    HandedOverFile(HandedOverFile&& other) noexcept
        : m_path(std::move(other.m_path)), m_identity(other.m_identity), m_starter(other.m_starter),
          m_lock(std::exchange(other.m_lock, -1))
    {}
    HandedOverFile& operator=(HandedOverFile&&) = delete;
    HandedOverFile(const HandedOverFile&) = delete;
    HandedOverFile& operator=(const HandedOverFile&) = delete;
    ~HandedOverFile();

private:
    HandedOverFile(std::string path, Identity identity, std::intptr_t starter, std::intptr_t lock)
        : m_path(std::move(path)), m_identity(identity), m_starter(starter), m_lock(lock)
    {}
    std::string m_path;
    Identity m_identity;
    // The starter's process id (Linux) or a handle on it (Windows).
    std::intptr_t m_starter;
    // An open descriptor (Linux) or handle (Windows) of the file, which
    // holds the lock; -1 when moved away.
    std::intptr_t m_lock;
};

} // namespace platform
